#pragma once
// What a search hit shows in the results list: the text around it. The match itself is the
// reader's and the search's one rule, FNeedle (text/textmatch.h).

#include "text/textmatch.h"

#include <cstddef>
#include <string>

// About radius characters either side of the occurrence data[pos, pos + length) of a text in
// coding, the occurrence itself between them, as CP936 text for a list: a line end (CR LF, CR
// or LF) and any other control character shows as one blank. Reads no byte outside
// data[0, size) and decodes only that window.
std::string HitContext(const unsigned char *data, size_t size, size_t pos, size_t length,
                       EMatchCoding coding, size_t radius = 15);

// A context as the reading window shows its text (CP936): the markup's tags left out, their
// contents kept, and a tag or a "[...]" reference that the context's edges cut in two dropped,
// so only whole characters and whole references remain.
std::string ShownContext(std::string_view context);
