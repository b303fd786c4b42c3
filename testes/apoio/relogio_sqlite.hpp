// Test fixture: makes SQLite's own clock ('now' in SQL) read a fake clock, for the rules that
// take their moments from the database (the sign-in lock-out). While an instance lives, every
// statement on a connection opened after the first instance was made reads the UTC time of
// `relogio`; otherwise (and on connections opened before) the real time.
//
// Works by wrapping the default SQLite file system layer once per process (registered as the
// default, never removed). One instance at a time; not for tests that run in parallel threads.
#pragma once

#include "base/relogio.hpp"

namespace quorvel::testes {

class RelogioSqliteFalso {
  public:
    explicit RelogioSqliteFalso(const base::Relogio& relogio);
    ~RelogioSqliteFalso();
    RelogioSqliteFalso(const RelogioSqliteFalso&) = delete;
    RelogioSqliteFalso& operator=(const RelogioSqliteFalso&) = delete;
};

}  // namespace quorvel::testes
