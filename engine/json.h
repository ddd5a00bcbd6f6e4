// The one writer of JSON strings, for the JSON of tesvarn-check and of
// tesvarn-sum alike, whose storage differs (a growing Buffer, a fixed
// line): the writer hands its pieces to Put.
#ifndef TESVARN_JSON_H
#define TESVARN_JSON_H

#include <cstddef>

namespace tesvarn {

namespace check {
struct Buffer;
}

using JsonPut = void (*)(void *Sink, const char *Bytes, std::size_t Len);

// A JSON string of any bytes, quotes included: valid UTF-8 as it is, every
// other byte B as the escape of U+DC00 + B (U+DC80 to U+DCFF), as Python's
// surrogateescape reads them back; the control characters escaped.
void WriteJsonString(JsonPut Put, void *Sink, const char *Data, std::size_t Len);

// The same string appended to a growing Buffer, as the JSON of
// tesvarn-check and tesvarn-diff is made.
void AppendJsonString(check::Buffer &Out, const char *Data, std::size_t Len);

} // namespace tesvarn

#endif
