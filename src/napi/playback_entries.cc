// Playback commands and queries. Every argument after the player id is read
// as text and converted by its kind: int (StringToInt), int widened to long,
// long narrowed to its low 32 bits, float (a text with no number, or one out
// of a float's range, is refused), bool (exactly "true").
#include <cstdint>
#include <cstdlib>
#include <string>

#include "napi/call_frame.h"
#include "napi/zorb_player_napi.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"
#include "util/napi_util.h"
#include "util/redact.h"

using zorb::ArgumentChars;
using zorb::ArgumentText;
using zorb::CallArguments;
using zorb::ProxyOf;
using zorb::ResolvePlayerId;

namespace {

// The text goes through int first, so the result stays within int's range although its type is
// long. seekTo relies on this when it logs the value with %d.
long WidenedInt(const std::string &text)
{
    return static_cast<long>(NapiUtil::StringToInt(text));
}

// Keeps the low 32 bits and reads them as a signed number: a parsed 4294967297 (2^32 + 1) becomes
// 1, and 2147483648 becomes -2147483648. The step through uint64_t makes a negative input wrap by
// bits, so -1 stays -1.
long NarrowedLong(const std::string &text)
{
    return static_cast<long>(static_cast<int32_t>(static_cast<uint64_t>(NapiUtil::StringToLong(text))));
}

napi_value MakeString(napi_env env, const std::string &text)
{
    napi_value result = nullptr;
    // NAPI_AUTO_LENGTH reads up to the first zero byte, so text after an embedded one would not
    // reach JS. If the string cannot be made, result stays null.
    napi_create_string_utf8(env, text.c_str(), NAPI_AUTO_LENGTH, &result);
    return result;
}

// Takes a heap text from the adapter: the JS string is made, then the text freed.
std::string TakeText(char *text)
{
    // Null becomes an empty string, so callers need no check of their own. The text has to come
    // from malloc or a relative of it, because free releases it; the copy is made first, and the
    // pointer must not be used after this call.
    std::string copy = text != nullptr ? text : "";
    std::free(text);
    return copy;
}

// A float argument, or false after logging why the call is not made.
bool FloatArgument(const char *method, const std::string &text, float &value)
{
    // The caller must look at the return value before it uses value: setPropertyFloat and
    // setVolume drop the call on false, while getPropertyFloat goes on with 0. The method name
    // serves only the log line.
    if (NapiUtil::ParseFloat(text, value)) {
        return true;
    }
    ZLOGE("napi-->%s not a float: %s", method, text.c_str());
    return false;
}

// Commands whose only argument is the player id.
template <void (ZorbPlayerNapiProxy::*Command)()>
napi_value Transport(napi_env env, napi_callback_info info, const char *entryLine)
{
    // Command is a template argument, so each instantiation is bound to one proxy member at
    // compile time, and entryLine keeps the log text apart for each. The null returned at the end
    // arrives in JS as undefined, so a caller learns nothing here about how the command went.
    ZLOGI("%s", entryLine);
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    (ProxyOf(id)->*Command)();
    return nullptr;
}

}  // namespace

napi_value ZorbPlayerNapi::setDataSource(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setDataSource");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    std::string url = ArgumentText(env, argv[1]);
    // Only the log gets the redacted form; the player is given the url as it came from JS. Logging
    // url itself would put whatever secrets it carries into the system log.
    ZLOGI("napi-->setDataSource-->url:%s", zorb::RedactSecrets(url).c_str());
    ZLOGI("napi-->setDataSource end id->%s", id.c_str());
    // data() points into the local string, which ends when this method returns, so the pointer is
    // good only for the duration of the call.
    ProxyOf(id)->ZorbMediaPlayer_setDataSource(url.data());
    return nullptr;
}

napi_value ZorbPlayerNapi::setDataSourceFd(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setDataSourceFd");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    std::string fd = ArgumentText(env, argv[1]);
    ZLOGI("napi-->setDataSourceFd-->fdStr:%s", fd.c_str());
    ZLOGI("napi-->setDataSourceFd end id->%s", id.c_str());
    // The descriptor arrives as text, like the other arguments in these entries, and is converted
    // only here, so the log line above shows exactly what JS passed.
    ProxyOf(id)->ZorbMediaPlayer_setDataSourceFd(NapiUtil::StringToInt(fd));
    return nullptr;
}

napi_value ZorbPlayerNapi::setDecryptTokenForHLS(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setDecryptTokenForHLS");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    std::string token = ArgumentText(env, argv[1]);
    // The token itself is kept out of the log; only the player id is written. Keep it that way
    // when adding log lines here.
    ZLOGI("napi-->setDecryptTokenForHLS end id->%s", id.c_str());
    ProxyOf(id)->ZorbMediaPlayer_setDecryptTokenForHLS(token.data());
    return nullptr;
}

napi_value ZorbPlayerNapi::setLocalDecryptKeyForHLS(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setLocalDecryptKeyForHLS");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    std::string key = ArgumentText(env, argv[1]);
    // Says only that the arguments were read, because the key must not appear in the log.
    ZLOGI("napi-->setLocalDecryptKeyForHLS arguments read");
    ProxyOf(id)->ZorbMediaPlayer_setLocalDecryptKeyForHLS(key.data());
    return nullptr;
}

napi_value ZorbPlayerNapi::setOption(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setOption");
    auto argv = CallArguments<4>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    std::string category = ArgumentText(env, argv[1]);
    std::string key = ArgumentText(env, argv[2]);
    std::string value = ArgumentText(env, argv[3]);
    // The redaction is given the option's key as well as its value, since the key helps decide
    // what may be shown. The player receives the unredacted value below.
    ZLOGI("napi-->setOption-->category:%d,key:%s,value:%s", NapiUtil::StringToInt(category), key.c_str(),
          zorb::RedactOptionValue(key, value).c_str());
    ProxyOf(id)->ZorbMediaPlayer_setOption(NapiUtil::StringToInt(category), key.data(), value.data());
    return nullptr;
}

napi_value ZorbPlayerNapi::setOptionLong(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setOptionLong");
    auto argv = CallArguments<4>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    std::string category = ArgumentText(env, argv[1]);
    std::string key = ArgumentText(env, argv[2]);
    std::string value = ArgumentText(env, argv[3]);
    ZLOGI("napi-->setOptionLong-->category:%d,key:%s,value:%s", NapiUtil::StringToInt(category), key.c_str(),
          value.c_str());
    // Despite the name, the value is limited to int's range: WidenedInt parses it as an int and
    // then widens it. setPropertyLong differs, as it parses a long and keeps the low 32 bits.
    ProxyOf(id)->ZorbMediaPlayer_setOptionLong(NapiUtil::StringToInt(category), key.data(), WidenedInt(value));
    return nullptr;
}

napi_value ZorbPlayerNapi::prepareAsync(napi_env env, napi_callback_info info)
{
    return Transport<&ZorbPlayerNapiProxy::ZorbMediaPlayer_prepareAsync>(env, info, "napi-->prepareAsync");
}

napi_value ZorbPlayerNapi::start(napi_env env, napi_callback_info info)
{
    return Transport<&ZorbPlayerNapiProxy::ZorbMediaPlayer_start>(env, info, "napi-->start");
}

napi_value ZorbPlayerNapi::stop(napi_env env, napi_callback_info info)
{
    return Transport<&ZorbPlayerNapiProxy::ZorbMediaPlayer_stop>(env, info, "napi-->stop");
}

napi_value ZorbPlayerNapi::pause(napi_env env, napi_callback_info info)
{
    return Transport<&ZorbPlayerNapiProxy::ZorbMediaPlayer_pause>(env, info, "napi-->pause");
}

napi_value ZorbPlayerNapi::seekTo(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->seekTo");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    // The position is parsed as an int, so the cast back to int in the log line loses nothing.
    long msec = WidenedInt(ArgumentText(env, argv[1]));
    ZLOGI("napi-->seekTo-->msec:%d", static_cast<int>(msec));
    ProxyOf(id)->ZorbMediaPlayer_seekTo(msec);
    return nullptr;
}

napi_value ZorbPlayerNapi::isPlaying(napi_env env, napi_callback_info info)
{
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    // No entry line is logged here, unlike in most of the neighbouring entries. The proxy's answer
    // goes back as a JS boolean rather than as text.
    return NapiUtil::SetNapiCallBool(env, ProxyOf(id)->ZorbMediaPlayer_isPlaying());
}

napi_value ZorbPlayerNapi::getDuration(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->getDuration");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    return NapiUtil::SetNapiCallInt32(env, ProxyOf(id)->ZorbMediaPlayer_getDuration());
}

// Polled many times a second (a progress bar). Binding objects are never
// removed, so an id with a registered player has one: the registry is asked
// first, with the id read into the stack, and only an id without a player
// (or an empty one, meaning the caller's XComponent) takes the way through
// its binding object (made on first use) and its adapter's missing-player line.
napi_value ZorbPlayerNapi::getCurrentPosition(napi_env env, napi_callback_info info)
{
    auto argv = CallArguments<1>(env, info);
    int position = 0;
    // Declared outside the condition because view() is used twice and refers to the characters
    // this object holds; it has to outlive both uses.
    const ArgumentChars text(env, argv[0]);
    // The empty check comes first, so the registry is never asked for an empty id. If
    // current_position_of returns false, whatever it left in position is replaced by the slower
    // path; if it returns true, neither a std::string nor the binding object is needed.
    if (text.view().empty() || !ZorbPlayerNapiProxy::current_position_of(text.view(), &position)) {
        std::string id = ResolvePlayerId(env, info, argv[0]);
        position = ProxyOf(id)->ZorbMediaPlayer_getCurrentPosition();
    }
    return NapiUtil::SetNapiCallInt32(env, position);
}

napi_value ZorbPlayerNapi::setPropertyFloat(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setPropertyFloat");
    auto argv = CallArguments<3>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    int property = NapiUtil::StringToInt(ArgumentText(env, argv[1]));
    float value = 0.0f;
    // A text that is no float leaves the property as it was, since the proxy is not called. JS
    // gets undefined either way; the refusal shows only in the log.
    if (FloatArgument("setPropertyFloat", ArgumentText(env, argv[2]), value)) {
        ProxyOf(id)->ZorbMediaPlayer_setPropertyFloat(property, value);
    }
    return nullptr;
}

napi_value ZorbPlayerNapi::getPropertyFloat(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->getPropertyFloat");
    auto argv = CallArguments<3>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    int property = NapiUtil::StringToInt(ArgumentText(env, argv[1]));
    float fallback = 0.0f;
    // Here a bad float does not stop the call, unlike in setPropertyFloat: the query still runs,
    // with 0 as the fallback. The assignment makes sure of that 0 whatever a failed parse left in
    // the variable.
    if (!FloatArgument("getPropertyFloat", ArgumentText(env, argv[2]), fallback)) {
        fallback = 0.0f;
    }
    // The result goes to JS as text, not as a number. std::to_string writes floating-point values
    // with six decimals, so 1.5 arrives as "1.500000" and 0.0000001 as "0.000000".
    return MakeString(env, std::to_string(ProxyOf(id)->ZorbMediaPlayer_getPropertyFloat(property, fallback)));
}

napi_value ZorbPlayerNapi::setPropertyLong(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setPropertyLong");
    auto argv = CallArguments<3>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    int property = NapiUtil::StringToInt(ArgumentText(env, argv[1]));
    // The value is cut to its low 32 bits before the player sees it, so one beyond int32 range
    // wraps instead of being refused.
    ProxyOf(id)->ZorbMediaPlayer_setPropertyLong(property, NarrowedLong(ArgumentText(env, argv[2])));
    return nullptr;
}

napi_value ZorbPlayerNapi::getPropertyLong(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->getPropertyLong");
    auto argv = CallArguments<3>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    int property = NapiUtil::StringToInt(ArgumentText(env, argv[1]));
    // The fallback is narrowed in the same way as the value in setPropertyLong, so a large default
    // may come back changed: 4294967296 turns into 0.
    long fallback = NarrowedLong(ArgumentText(env, argv[2]));
    // Returned as decimal text, which keeps every digit; a JS number would be exact only up to
    // 2^53.
    return MakeString(env, std::to_string(ProxyOf(id)->ZorbMediaPlayer_getPropertyLong(property, fallback)));
}

napi_value ZorbPlayerNapi::getAudioSessionId(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->getAudioSessionId");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    return NapiUtil::SetNapiCallInt32(env, ProxyOf(id)->ZorbMediaPlayer_getAudioSessionId());
}

napi_value ZorbPlayerNapi::setVolume(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setVolume");
    auto argv = CallArguments<3>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    std::string left = ArgumentText(env, argv[1]);
    std::string right = ArgumentText(env, argv[2]);
    // Logs the raw texts before they are parsed, so a refused value can still be seen as JS sent
    // it.
    ZLOGI("napi-->setVolume-->leftVolume:%s,rightVolume:%s", left.c_str(), right.c_str());
    float leftVolume = 0.0f;
    float rightVolume = 0.0f;
    // Both sides must parse or neither is applied: "0.5" with "x" makes no call, so the left
    // channel never changes alone. A bad left text stops the check at once, and the right one is
    // then neither parsed nor reported.
    if (FloatArgument("setVolume", left, leftVolume) && FloatArgument("setVolume", right, rightVolume)) {
        ProxyOf(id)->ZorbMediaPlayer_setVolume(leftVolume, rightVolume);
    }
    return nullptr;
}

napi_value ZorbPlayerNapi::setLoopCount(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setLoopCount");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    ProxyOf(id)->ZorbMediaPlayer_setLoopCount(NapiUtil::StringToInt(ArgumentText(env, argv[1])));
    return nullptr;
}

napi_value ZorbPlayerNapi::getLoopCount(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->getLoopCount");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    return NapiUtil::SetNapiCallInt32(env, ProxyOf(id)->ZorbMediaPlayer_getLoopCount());
}

napi_value ZorbPlayerNapi::getVideoCodecInfo(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->getVideoCodecInfo");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    // The adapter's heap text is already freed when this line ends; the log line and the JS string
    // both use the copy.
    std::string codec = TakeText(ProxyOf(id)->ZorbMediaPlayer_getVideoCodecInfo());
    ZLOGI("napi-->getVideoCodecInfo result:%s", codec.c_str());
    return MakeString(env, codec);
}

napi_value ZorbPlayerNapi::getAudioCodecInfo(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->getAudioCodecInfo");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    // The copy made by TakeText is a temporary that lives until the end of this statement, long
    // enough for MakeString to read it.
    return MakeString(env, TakeText(ProxyOf(id)->ZorbMediaPlayer_getAudioCodecInfo()));
}

napi_value ZorbPlayerNapi::setStreamSelected(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setStreamSelected");
    auto argv = CallArguments<3>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    int stream = NapiUtil::StringToInt(ArgumentText(env, argv[1]));
    // Any text other than "true" deselects the stream, so "1" or "TRUE" turns it off rather than
    // raising an error.
    bool selected = NapiUtil::StringToBool(ArgumentText(env, argv[2]));
    ProxyOf(id)->ZorbMediaPlayer_setStreamSelected(stream, selected);
    return nullptr;
}

napi_value ZorbPlayerNapi::addExtSubtitleUrl(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->addExtSubtitleUrl");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    std::string url = ArgumentText(env, argv[1]);
    // Redacted for the same reason as in setDataSource: a subtitle url can carry secrets too. The
    // player still gets the full url.
    ZLOGI("napi-->ExtSubtitleUrl-->url:%s", zorb::RedactSecrets(url).c_str());
    ZLOGI("napi-->ExtSubtitleUrl end id->%s", id.c_str());
    ProxyOf(id)->ZorbMediaPlayer_addExtSubtitleUrl(url.data());
    return nullptr;
}

// Has the shape of Transport but logs no entry line, which Transport would do; stopSrkit below is
// written out for the same reason.
napi_value ZorbPlayerNapi::startSrkit(napi_env env, napi_callback_info info)
{
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    ProxyOf(id)->ZorbMediaPlayer_startSrkit();
    return nullptr;
}

napi_value ZorbPlayerNapi::stopSrkit(napi_env env, napi_callback_info info)
{
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    ProxyOf(id)->ZorbMediaPlayer_stopSrkit();
    return nullptr;
}
