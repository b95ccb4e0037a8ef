#include "media_probe.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace zorb_test {

std::map<std::string, std::string> probe(const std::string &path) {
    std::map<std::string, std::string> out;
    const std::string cmd = "ffprobe -v error -count_packets -show_entries "
                            "format=duration,nb_streams:stream=codec_type,codec_name,profile,width,height,duration,nb_read_packets "
                            "-of flat '" + path + "' 2>/dev/null";
    FILE *f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char line[512];
    std::map<std::string, std::string> raw;
    while (fgets(line, sizeof(line), f)) {
        std::string l(line);
        size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = l.substr(eq + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '"'))
            value.pop_back();
        if (!value.empty() && value.front() == '"')
            value.erase(0, 1);
        raw[l.substr(0, eq)] = value;
    }
    pclose(f);
    for (int i = 0; i < 4; i++) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        auto type = raw.find(prefix + "codec_type");
        if (type == raw.end())
            continue;
        for (const char *key : {"codec_name", "profile", "width", "height", "duration", "nb_read_packets"})
            if (raw.count(prefix + key))
                out[type->second + "." + key] = raw[prefix + key];
    }
    if (raw.count("format.duration"))
        out["duration"] = raw["format.duration"];
    if (raw.count("format.nb_streams"))
        out["streams"] = raw["format.nb_streams"];
    return out;
}

double number(const std::map<std::string, std::string> &m, const std::string &key) {
    auto it = m.find(key);
    return it == m.end() ? -1.0 : atof(it->second.c_str());
}

int descriptors_on(const std::string &path) {
    char real[PATH_MAX] = {0};
    if (!realpath(path.c_str(), real))
        return -1;
    int n = 0;
    for (int fd = 0; fd < 1024; fd++) {
        char target[PATH_MAX] = {0};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && strcmp(real, target) == 0)
            n++;
    }
    return n;
}

}  // namespace zorb_test
