// Symbol visibility for the host layer.
//
// The host's libraries export their interfaces and records with default
// visibility. The module itself is built with hidden visibility, so every
// declaration it takes from a host header must say that it lives in, and is
// exported by, a host library.

#ifndef KELV_IFACE_BASE_EXPORT_H_
#define KELV_IFACE_BASE_EXPORT_H_

#define KELV_IFACE_API __attribute__((visibility("default")))

// The reference catalog engine's own classes stay inside the host library
// that holds them: hidden, so that calls among them are direct and can be
// inlined.
#define KELV_BREL_ENGINE_INTERNAL __attribute__((visibility("hidden")))

#endif  // KELV_IFACE_BASE_EXPORT_H_
