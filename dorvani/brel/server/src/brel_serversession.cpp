#include "brel_serversession.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "brel_log.h"

namespace kelv::dorvani::brel {
namespace {

constexpr const char* kConstruct =
    "kelv::dorvani::brel::CHServerSession::CHServerSession";
constexpr const char* kUnregisterClient =
    "kelv::dorvani::brel::CHServerSession::unregisterClient";

constexpr std::size_t kFormatBufferSize = 8192;  // terminator included

// What formatString returns for a text it cannot produce whole.
const std::string& MalformedText() {
  static const std::string text =
      "<malformed format string, incorrect number of arguments or msg "
      "doesn't fit in buffer>";
  return text;
}

}  // namespace

std::string formatString(const char* format, ...) {
  if (format == nullptr) return MalformedText();
  std::array<char, kFormatBufferSize> buffer;
  va_list args;
  va_start(args, format);
  const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  if (needed < 0 || static_cast<std::size_t>(needed) >= buffer.size()) {
    return MalformedText();
  }
  return {buffer.data(), static_cast<std::size_t>(needed)};
}

CHServerSession::CHServerSession(const std::string& clientName,
                                 const UnregisterCallback& unregisterCallback)
    : catalog(iface::brel::ICatalog::GetCatalog()),
      clientName(clientName),
      unregisterCallback(unregisterCallback) {
  BREL_TRACE_EMPTY(2, kConstruct);
}

CHServerSession::~CHServerSession() = default;

// Detection fills this in.
std::vector<std::string> CHServerSession::getNames() { return {}; }

// Detection fills this in.
iface::ch::DeliverSetValues CHServerSession::getValues(
    const iface::ch::DeliverSetAttributes& /*attributes*/) {
  return {};
}

// Detection fills this in.
std::vector<iface::ch::Contradiction> CHServerSession::getContradictions(
    const iface::ch::DeliverSet& /*deliverSet*/) {
  return {};
}

// Detection fills this in.
std::vector<iface::ch::Contradiction> CHServerSession::getContradictions(
    const iface::ch::DeliverSet& /*deliverSet*/,
    const iface::ch::DeliverSetAttributes& /*attributes*/) {
  return {};
}

// Resolution fills this in.
iface::ch::DeliverSet CHServerSession::resolveContradictions(
    const iface::ch::DeliverSet& /*deliverSet*/,
    const iface::ch::DeliverSetAttributes& /*attributes*/) {
  return {};
}

void CHServerSession::unregisterClient() {
  BREL_TRACE(1, kUnregisterClient, "%s",
             formatString("unregisterClient").c_str());
  unregisterCallback(shared_from_this());
}

const std::string& CHServerSession::getClientName() const { return clientName; }

}  // namespace kelv::dorvani::brel
