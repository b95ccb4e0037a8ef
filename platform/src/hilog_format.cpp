/*
 * Walks a format string once, copying plain text and expanding each conversion. The Parse
 * functions read a conversion from left to right, passing on the position after what they
 * consumed, and rebuild it without its privacy mark as a spec for snprintf. The Emit functions
 * then choose the argument's C type and append the value or the placeholder. All share one va_list
 * by pointer, so arguments must be read strictly in format order: width, precision, value. The
 * first failure abandons the whole line.
 */
#include "hilog_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace zorb::platform {
namespace {

constexpr char kPrivateText[] = "<private>";

// One conversion, ready to hand to snprintf: `spec` holds flags, width and
// precision with any '*' already replaced by its argument.
struct Conversion {
    bool isPublic = false;
    std::string spec = "%";
    std::string length;
    char type = 0;
};

const char *ParsePrivacy(const char *p, Conversion *conversion)
{
    if (*p != '{') {
        return p;
    }
    const char *end = std::strchr(p, '}');
    if (end == nullptr) {
        return nullptr;
    }
    std::string flag(p + 1, end);
    if (flag == "public") {
        conversion->isPublic = true;
    } else if (flag != "private") {
        return nullptr;
    }
    return end + 1;
}

const char *ParseFlags(const char *p, Conversion *conversion)
{
    // strchr also finds the terminating null, so without the first test the loop would run past
    // the end of the format.
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
        conversion->spec += *p++;
    }
    return p;
}

const char *ParseDigits(const char *p, std::string *out)
{
    while (*p >= '0' && *p <= '9') {
        *out += *p++;
    }
    return p;
}

const char *ParseWidth(const char *p, va_list *args, Conversion *conversion)
{
    if (*p != '*') {
        return ParseDigits(p, &conversion->spec);
    }
    // A negative '*' width means left-justified, which "%-N" says as well.
    conversion->spec += std::to_string(va_arg(*args, int));
    return p + 1;
}

const char *ParsePrecision(const char *p, va_list *args, Conversion *conversion)
{
    if (*p != '.') {
        return p;
    }
    ++p;
    if (*p != '*') {
        // The dot stays even with no digits after it: "%.f" means precision zero, not the default.
        conversion->spec += '.';
        return ParseDigits(p, &conversion->spec);
    }
    // A negative '*' precision counts as none at all.
    int precision = va_arg(*args, int);
    if (precision >= 0) {
        conversion->spec += '.' + std::to_string(precision);
    }
    return p + 1;
}

const char *ParseLength(const char *p, Conversion *conversion)
{
    // Two-letter names come before their one-letter prefixes: were "h" tried first, "%hhd" would
    // leave its second 'h' to be rejected as a conversion character.
    static const char *const kLengths[] = {"hh", "ll", "h", "l", "j", "z", "t", "L"};
    for (const char *length : kLengths) {
        size_t size = std::strlen(length);
        if (std::strncmp(p, length, size) == 0) {
            conversion->length = length;
            return p + size;
        }
    }
    return p;
}

// Parses what follows a '%' up to and including the conversion character.
const char *ParseConversion(const char *p, va_list *args, Conversion *conversion)
{
    p = ParsePrivacy(p, conversion);
    if (p == nullptr) {
        return nullptr;
    }
    p = ParseFlags(p, conversion);
    p = ParseWidth(p, args, conversion);
    p = ParsePrecision(p, args, conversion);
    p = ParseLength(p, conversion);
    if (*p == '\0' || std::strchr("diouxXeEfFgGaAcsp", *p) == nullptr) {
        return nullptr;
    }
    conversion->type = *p;
    // With arguments 8 and 2, "%{public}-*.*lf" has become "%-8.2" here and ends as "%-8.2lf".
    conversion->spec += conversion->length;
    conversion->spec += *p;
    return p + 1;
}

// Measures with one snprintf, then prints in place with another. The extra byte holds the
// terminator snprintf writes, and the last resize drops it: appending "42" to three characters
// grows the string to 6, then trims it to 5.
template <typename T>
bool AppendPrintf(const std::string &spec, T value, std::string *out)
{
    int size = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (size < 0) {
        return false;
    }
    size_t start = out->size();
    out->resize(start + static_cast<size_t>(size) + 1);
    std::snprintf(&(*out)[start], static_cast<size_t>(size) + 1, spec.c_str(), value);
    out->resize(start + static_cast<size_t>(size));
    return true;
}

template <typename T>
bool Emit(const Conversion &conversion, va_list *args, std::string *out)
{
    // Read before the privacy test, so that a hidden value still moves the list on and the next
    // conversion gets its own argument.
    T value = va_arg(*args, T);
    if (!conversion.isPublic) {
        out->append(kPrivateText);
        return true;
    }
    return AppendPrintf(conversion.spec, value, out);
}

bool EmitSigned(const Conversion &c, va_list *args, std::string *out)
{
    const std::string &l = c.length;
    // Variadic calls promote char and short to int, so int is the type to read for "hh" and "h"
    // too.
    if (l.empty() || l == "hh" || l == "h") return Emit<int>(c, args, out);
    if (l == "l") return Emit<long>(c, args, out);
    if (l == "ll") return Emit<long long>(c, args, out);
    if (l == "j") return Emit<intmax_t>(c, args, out);
    if (l == "z") return Emit<std::make_signed_t<size_t>>(c, args, out);
    if (l == "t") return Emit<ptrdiff_t>(c, args, out);
    // Only "L" gets here, which belongs to floating conversions, so "%Ld" is rejected.
    return false;
}

bool EmitUnsigned(const Conversion &c, va_list *args, std::string *out)
{
    const std::string &l = c.length;
    // The modifier kept in the spec makes snprintf narrow the promoted value again: 300 under
    // "%hhu" prints 44.
    if (l.empty() || l == "hh" || l == "h") return Emit<unsigned int>(c, args, out);
    if (l == "l") return Emit<unsigned long>(c, args, out);
    if (l == "ll") return Emit<unsigned long long>(c, args, out);
    if (l == "j") return Emit<uintmax_t>(c, args, out);
    if (l == "z") return Emit<size_t>(c, args, out);
    if (l == "t") return Emit<std::make_unsigned_t<ptrdiff_t>>(c, args, out);
    return false;
}

bool EmitFloating(const Conversion &c, va_list *args, std::string *out)
{
    if (c.length.empty() || c.length == "l") return Emit<double>(c, args, out);
    if (c.length == "L") return Emit<long double>(c, args, out);
    return false;
}

bool EmitCharacter(const Conversion &c, va_list *args, std::string *out)
{
    if (c.length.empty()) return Emit<int>(c, args, out);
    if (c.length == "l") return Emit<wint_t>(c, args, out);
    return false;
}

bool EmitString(const Conversion &c, va_list *args, std::string *out)
{
    if (c.length.empty()) return Emit<const char *>(c, args, out);
    if (c.length == "l") return Emit<const wchar_t *>(c, args, out);
    return false;
}

bool EmitPointer(const Conversion &c, va_list *args, std::string *out)
{
    // The length is tested first, so a rejected "%lp" reads no argument.
    return c.length.empty() && Emit<void *>(c, args, out);
}

// Consumes the conversion's argument with the type the length modifier
// names: reading it with any other type would be undefined behaviour.
bool EmitConversion(const Conversion &c, va_list *args, std::string *out)
{
    switch (c.type) {
        case 'd': case 'i':
            return EmitSigned(c, args, out);
        case 'o': case 'u': case 'x': case 'X':
            return EmitUnsigned(c, args, out);
        case 'c':
            return EmitCharacter(c, args, out);
        case 's':
            return EmitString(c, args, out);
        case 'p':
            return EmitPointer(c, args, out);
        // ParseConversion lets through nothing else but a, e, f and g in either case.
        default:
            return EmitFloating(c, args, out);
    }
}

std::optional<std::string> Format(const char *p, va_list *args)
{
    std::string text;
    while (*p != '\0') {
        if (*p != '%') {
            text += *p++;
            continue;
        }
        ++p;
        // Only an immediate "%%" is a literal percent; in "%5%" the second '%' is not an accepted
        // conversion character and the line is rejected.
        if (*p == '%') {
            text += '%';
            ++p;
            continue;
        }
        Conversion conversion;
        p = ParseConversion(p, args, &conversion);
        if (p == nullptr || !EmitConversion(conversion, args, &text)) {
            return std::nullopt;
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> FormatHiLog(const char *format, va_list args)
{
    va_list copy;
    // The copy also gives a true va_list to point at: where that is an array type, the parameter
    // has decayed to a pointer and `&args` would have the wrong type.
    va_copy(copy, args);
    std::optional<std::string> text = Format(format, &copy);
    va_end(copy);
    return text;
}

}  // namespace zorb::platform
