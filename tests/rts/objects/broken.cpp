// A library whose dependency cannot be found: loading it must fail cleanly.
extern "C" int rts_absent_dependency();
extern "C" int broken_entry() { return rts_absent_dependency(); }
