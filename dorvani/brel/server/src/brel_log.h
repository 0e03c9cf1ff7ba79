// Fatal reports and traces of the module, through the host's logging
// library. Every report and trace names its source file, line, qualified
// operation name and the component tag "BREL".
//
//   BREL_FATAL(kFind, "Unknown symbol [value=%s].", value.c_str());
//   BREL_FATAL_EMPTY(kCommit);            // a report with an empty message
//   BREL_TRACE(2, kConstruct, "Construct");
//   BREL_TRACE_EMPTY(2, kConstruct);      // a trace with an empty message
//
// The format is always a literal of the module; text from outside (a client
// name, a symbol of a record) is only ever an argument, passed through
// WholeText so that a NUL byte in it does not cut the message short:
//
//   BREL_FATAL(kFind, "Unknown symbol [value=%s].", WholeText(value).c_str());

#ifndef DORVANI_BREL_SERVER_SRC_BREL_LOG_H_
#define DORVANI_BREL_SERVER_SRC_BREL_LOG_H_

#include "iface/log/log.h"

namespace kelv::dorvani::brel {

inline constexpr const char* kComponent = "BREL";
inline constexpr int kFatalSeverity = 1;
inline constexpr int kFatalCode = 11504;

using ::kelv::iface::log::WholeText;

}  // namespace kelv::dorvani::brel

#define BREL_FATAL(function, ...)                                             \
  ::dus_sds_log(                                                              \
      __FILE_NAME__, __LINE__, (function), ::kelv::dorvani::brel::kComponent, \
      ::dus_sds_fatal(::kelv::dorvani::brel::kFatalSeverity,                  \
                      ::kelv::dorvani::brel::kFatalCode, __VA_ARGS__))

#define BREL_FATAL_EMPTY(function) BREL_FATAL((function), "%s", "")

#define BREL_TRACE(level, function, ...)                 \
  do {                                                   \
    if (::trace_enabled(level)) {                        \
      ::dus_trc_log(__FILE_NAME__, __LINE__, (function), \
                    ::kelv::dorvani::brel::kComponent,   \
                    ::dus_trc_msg(__VA_ARGS__));         \
    }                                                    \
  } while (false)

#define BREL_TRACE_EMPTY(level, function) \
  BREL_TRACE((level), (function), "%s", "")

#endif  // DORVANI_BREL_SERVER_SRC_BREL_LOG_H_
