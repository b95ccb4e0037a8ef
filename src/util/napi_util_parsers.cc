// The text parsers of NapiUtil: pure, callable from any thread.
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "util/napi_util.h"

// Keeps the low 32 bits of the parsed long: where long has 64 bits, "4294967297" gives 1 and
// "4294967295" gives -1.
int NapiUtil::StringToInt(std::string value)
{
    return static_cast<int>(static_cast<uint32_t>(StringToLong(std::move(value))));
}

long NapiUtil::StringToLong(std::string value)
{
    return std::strtol(value.c_str(), nullptr, 10);
}

bool NapiUtil::ParseFloat(const std::string &value, float &out)
{
    const char *begin = value.c_str();
    char *end = nullptr;
    // strtof sets errno on a range error but never clears it, so an older ERANGE would reject a
    // good number.
    errno = 0;
    float parsed = std::strtof(begin, &end);
    // An unmoved end means no number was found; trailing text passes, so "1.5x" gives 1.5.
    if (end == begin || errno == ERANGE) {
        return false;
    }
    out = parsed;
    return true;
}

float NapiUtil::StringToFloat(std::string value)
{
    float parsed = 0.0f;
    return ParseFloat(value, parsed) ? parsed : 0.0f;
}

bool NapiUtil::StringToBool(std::string value)
{
    return value == "true";
}
