// threaddata.lbr: a program library in which the name wctrlthread belongs to
// data, not to code.
extern "C" {
char wctrlthread[16] = "not a routine";
}
