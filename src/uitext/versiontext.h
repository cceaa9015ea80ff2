#pragma once
#include <string>

// " V1.2.3(build:4)" from the program's file version; "()" when it is unknown.
std::string GetVersionText();
