// Clang thread-safety annotations. They expand to nothing for other
// compilers; under clang with -Wthread-safety the compiler proves that every
// guarded member is touched only with its mutex held.

#ifndef KELV_IFACE_BASE_THREAD_ANNOTATIONS_H_
#define KELV_IFACE_BASE_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define KELV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KELV_THREAD_ANNOTATION(x)
#endif

#define KELV_CAPABILITY(x) KELV_THREAD_ANNOTATION(capability(x))
#define KELV_SCOPED_CAPABILITY KELV_THREAD_ANNOTATION(scoped_lockable)
#define KELV_GUARDED_BY(x) KELV_THREAD_ANNOTATION(guarded_by(x))
#define KELV_PT_GUARDED_BY(x) KELV_THREAD_ANNOTATION(pt_guarded_by(x))
#define KELV_REQUIRES(...) \
  KELV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define KELV_ACQUIRE(...) \
  KELV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KELV_RELEASE(...) \
  KELV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define KELV_EXCLUDES(...) KELV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define KELV_NO_THREAD_SAFETY_ANALYSIS \
  KELV_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // KELV_IFACE_BASE_THREAD_ANNOTATIONS_H_
