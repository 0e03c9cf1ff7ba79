// The logging library's printf interpreter: the text of a report's or a
// trace's format and arguments, as printf writes it, except that the %s of
// a text marked by WholeText (log.h) writes every byte of that text, NUL
// bytes included. A format with a conversion the interpreter does not walk
// (numbered arguments, %n, %m, one printf does not know) goes to printf as
// it stands.
//
// Internal to the logging library; not installed.
//
// Thread safety: thread-safe; a WholeText marks its text for the formats of
// its own thread only.

#ifndef KELV_IFACE_LOG_FORMAT_H_
#define KELV_IFACE_LOG_FORMAT_H_

#include <cstdarg>
#include <string>

namespace kelv::iface::log::internal {

// The text of `format` with `args`. A null format or a format error gives
// the empty text; an allocation failure throws std::bad_alloc. `args` is
// read as printf reads it and left for the caller to va_end.
std::string FormatV(const char* format, va_list args);

}  // namespace kelv::iface::log::internal

#endif  // KELV_IFACE_LOG_FORMAT_H_
