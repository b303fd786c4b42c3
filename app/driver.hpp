// The command driver (quorvel-driver, built with the tests, never installed): the program's
// process start and set-up with a window layer that has no screen, answering commands read from
// standard input instead of a page.
//
// Protocol, one JSON object a line: `{"id":…,"comando":"…","args":{…}}` in, and for each request
// one line `{"id":…,"ok":<value>}` or `{"id":…,"erro":"<text>"}` out, in order of completion. A
// line that is not a JSON object with a text `comando` is answered `{"id":null,"erro":…}`. Once
// standard input is closed the driver ends after the last reply. Same arguments and environment as
// the program, plus the KX_QV_* settings of the outside services (for tests only).
//
// With `--http PORT` (0: a free port) it also serves the interface and its command bridge on
// 127.0.0.1 (app/driver_http.hpp); its first line on standard output is then
// `{"http":"http://127.0.0.1:<port>/","token":"<token>"}`, written once the set-up is done.
#pragma once

namespace quorvel::app {

[[noreturn]] void executar_driver(int argc, char** argv);

}  // namespace quorvel::app
