// What a test reads back from files the engine wrote, and which
// descriptors the process holds on them.
#pragma once

#include <map>
#include <string>

namespace zorb_test {

// What ffprobe says about a file: "duration", "streams" (their count) and,
// per stream, "<type>.<key>" for codec_name, profile, width, height,
// duration, nb_read_packets. Empty when ffprobe cannot read it.
std::map<std::string, std::string> probe(const std::string &path);

// The value of `key` as a number, -1 when missing.
double number(const std::map<std::string, std::string> &m, const std::string &key);

// Descriptors of this process open on `path`: other threads of the engine
// may open and close descriptors of their own at any time.
int descriptors_on(const std::string &path);

}  // namespace zorb_test
