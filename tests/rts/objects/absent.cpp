// A dependency that is built but never installed where the loader looks.
extern "C" int rts_absent_dependency() { return 1; }
