// Symbol visibility for the host layer.
//
// The host's libraries export their interfaces and records with default
// visibility. The module itself is built with hidden visibility, so every
// declaration it takes from a host header must say that it lives in, and is
// exported by, a host library.

#ifndef KELV_IFACE_BASE_EXPORT_H_
#define KELV_IFACE_BASE_EXPORT_H_

#define KELV_IFACE_API __attribute__((visibility("default")))

#endif  // KELV_IFACE_BASE_EXPORT_H_
