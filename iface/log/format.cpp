#include "iface/log/format.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>

#include "iface/log/log.h"

namespace kelv::iface::log::internal {
namespace {

// printf into a std::string; a format error gives the empty text.
std::string PrintV(const char* format, va_list args) {
  va_list probe;
  va_copy(probe, args);
  const int needed = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  if (needed <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(needed), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// One conversion of a printf format, as the format spells it.
struct Conversion {
  const char* begin = nullptr;  // the '%'
  const char* end = nullptr;    // one past the conversion character
  bool leftAlign = false;       // the '-' flag
  bool starWidth = false;
  bool starPrecision = false;
  int width = 0;       // as written, when not a star
  int precision = -1;  // as written, when not a star; -1 when absent
  char length = 0;     // 'H' hh, 'h', 'l', 'L' ll (and q), 'D' long double,
                       // 'j', 'z', 't'; 0 for none
  char conversion = 0;
};

// Reads the decimal number at `p`, saturated at INT_MAX, and moves past it.
int ReadDecimal(const char*& p) {
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = std::min<std::int64_t>(value * 10 + (*p - '0'), INT_MAX);
  }
  return static_cast<int>(value);
}

// Reads the conversion that starts at `p` (a '%' that is not "%%") and
// moves `p` past it. False for what the marked path leaves to printf:
// numbered arguments, %n, %m, or a conversion printf does not know.
bool ParseConversion(const char*& p, Conversion& c) {
  c = Conversion{};
  c.begin = p++;
  for (; *p != '\0' && std::strchr("-+ #0'I", *p) != nullptr; ++p) {
    c.leftAlign = c.leftAlign || *p == '-';
  }
  if (*p == '*') {
    c.starWidth = true;
    ++p;
  } else {
    c.width = ReadDecimal(p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      c.starPrecision = true;
      ++p;
    } else {
      c.precision = ReadDecimal(p);
    }
  }
  switch (*p) {
    case 'h':
    case 'l':
      c.length = p[1] == *p ? static_cast<char>(*p == 'h' ? 'H' : 'L') : *p;
      p += p[1] == *p ? 2 : 1;
      break;
    case 'q':
      c.length = 'L';
      ++p;
      break;
    case 'L':
      c.length = 'D';
      ++p;
      break;
    case 'j':
    case 'z':
    case 't':
      c.length = *p++;
      break;
    default:
      break;
  }
  // A '$' anywhere before here was a numbered argument: not a conversion.
  if (*p == '\0' || std::strchr("diouxXeEfFgGaAcspCS", *p) == nullptr) {
    return false;
  }
  c.conversion = *p++;
  c.end = p;
  return true;
}

// Whether the marked path can format every conversion of `format`.
bool Walkable(const char* format) {
  Conversion c;
  for (const char* p = std::strchr(format, '%'); p != nullptr;
       p = std::strchr(p, '%')) {
    if (p[1] == '%') {
      p += 2;
    } else if (!ParseConversion(p, c)) {
      return false;
    }
  }
  return true;
}

// Appends one printf conversion of `value` to `out`, with the star width and
// precision the conversion takes. False on a format error.
template <typename T>
bool AppendOne(std::string& out, const std::string& directive,
               const Conversion& c, int width, int precision, T value) {
  auto print = [&](char* buffer, std::size_t size) {
    if (c.starWidth && c.starPrecision) {
      return std::snprintf(buffer, size, directive.c_str(), width, precision,
                           value);
    }
    if (c.starWidth) {
      return std::snprintf(buffer, size, directive.c_str(), width, value);
    }
    if (c.starPrecision) {
      return std::snprintf(buffer, size, directive.c_str(), precision, value);
    }
    return std::snprintf(buffer, size, directive.c_str(), value);
  };
  const int needed = print(nullptr, 0);
  if (needed < 0) {
    return false;
  }
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(needed));
  print(out.data() + at, static_cast<std::size_t>(needed) + 1);
  return true;
}

// Appends the whole `text` as the %s conversion `c` writes it: at most
// `precision` bytes when that is not negative, padded with spaces to `width`.
void AppendWhole(std::string& out, const std::string& text, const Conversion& c,
                 int width, int precision) {
  bool left = c.leftAlign;
  if (width < 0) {  // a negative star width is the '-' flag
    left = true;
    width = width == INT_MIN ? INT_MAX : -width;
  }
  const std::size_t size =
      precision >= 0
          ? std::min(text.size(), static_cast<std::size_t>(precision))
          : text.size();
  const auto wanted = static_cast<std::size_t>(width);
  const std::size_t pad = wanted > size ? wanted - size : 0;
  if (!left) {
    out.append(pad, ' ');
  }
  out.append(text, 0, size);
  if (left) {
    out.append(pad, ' ');
  }
}

// Appends the conversion `c`, taking its arguments from `args`. False on a
// format error.
bool AppendConversion(std::string& out, const Conversion& c, va_list& args) {
  const int width = c.starWidth ? va_arg(args, int) : c.width;
  const int precision = c.starPrecision ? va_arg(args, int) : c.precision;
  const std::string directive(c.begin, c.end);
  auto one = [&](auto value) {
    return AppendOne(out, directive, c, width, precision, value);
  };
  // The branches read the argument types printf reads; some of them are the
  // same type on one platform and not on another.
  // NOLINTBEGIN(bugprone-branch-clone)
  switch (c.conversion) {
    case 'd':
    case 'i':
      switch (c.length) {
        case 'l':
          return one(va_arg(args, long));  // NOLINT(google-runtime-int)
        case 'L':
          return one(va_arg(args, long long));  // NOLINT(google-runtime-int)
        case 'j':
          return one(va_arg(args, std::intmax_t));
        case 'z':
          return one(va_arg(args, std::make_signed_t<std::size_t>));
        case 't':
          return one(va_arg(args, std::ptrdiff_t));
        default:  // hh and h arrive promoted to int
          return one(va_arg(args, int));
      }
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      switch (c.length) {
        case 'l':
          return one(
              va_arg(args, unsigned long));  // NOLINT(google-runtime-int)
        case 'L':
          return one(
              va_arg(args, unsigned long long));  // NOLINT(google-runtime-int)
        case 'j':
          return one(va_arg(args, std::uintmax_t));
        case 'z':
          return one(va_arg(args, std::size_t));
        case 't':
          return one(va_arg(args, std::make_unsigned_t<std::ptrdiff_t>));
        default:
          return one(va_arg(args, unsigned));
      }
    case 'c':
    case 'C':
      if (c.conversion == 'C' || c.length == 'l') {
        return one(va_arg(args, std::wint_t));
      }
      return one(va_arg(args, int));
    case 's':
    case 'S': {
      if (c.conversion == 'S' || c.length == 'l') {
        return one(va_arg(args, const wchar_t*));
      }
      const char* text = va_arg(args, const char*);
      if (const std::string* whole = WholeText::Find(text)) {
        AppendWhole(out, *whole, c, width, precision);
        return true;
      }
      return one(text);
    }
    case 'p':
      return one(va_arg(args, void*));
    default:  // the floating conversions
      if (c.length == 'D') {
        return one(va_arg(args, long double));
      }
      return one(va_arg(args, double));
  }
  // NOLINTEND(bugprone-branch-clone)
}

// Formats as printf does, but that the %s of a text marked by WholeText
// writes all of it. A format the walk does not cover goes to printf whole.
std::string FormatMarkedV(const char* format, va_list args) {
  if (!Walkable(format)) {
    return PrintV(format, args);
  }
  std::string out;
  bool failed = false;
  va_list walk;
  va_copy(walk, args);
  try {
    Conversion c;
    for (const char* p = format; *p != '\0' && !failed;) {
      const char* percent = std::strchr(p, '%');
      if (percent == nullptr) {
        out.append(p);
        break;
      }
      out.append(p, percent);
      if (percent[1] == '%') {
        out += '%';
        p = percent + 2;
        continue;
      }
      p = percent;
      ParseConversion(p, c);  // Walkable() accepted it
      failed = !AppendConversion(out, c, walk);
    }
  } catch (...) {  // an allocation failed
    va_end(walk);
    throw;
  }
  va_end(walk);
  if (failed) {
    return {};
  }
  return out;
}

}  // namespace

std::string FormatV(const char* format, va_list args) {
  if (format == nullptr) {
    return {};
  }
  if (WholeText::AnyMarked()) {
    return FormatMarkedV(format, args);
  }
  return PrintV(format, args);
}

}  // namespace kelv::iface::log::internal
