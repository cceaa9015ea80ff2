/*
 * Turns the platform's file version into display text, with a leading blank only when it is known.
 */
#include "versiontext.h"

#include "platform/sysinfo.h"

std::string GetVersionText() {
    const platform::FileVersion v = platform::fileVersion();
    if (!v.known) return "()";
    return " V" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
           std::to_string(v.release) + "(build:" + std::to_string(v.build) + ")";
}
