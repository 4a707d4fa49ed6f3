// Linked into each shipped Linux library that carries libstdc++ inside (HV_STATIC_CXX_RUNTIME):
// libstdc++ reads glibc's __libc_single_threaded (GLIBC_2.32) to skip the atomic instructions of
// its reference counts while a process has one thread. This hidden definition takes its place
// within the library, always "more than one thread", so that those counts are always atomic and
// the library needs no glibc symbol of 2.32.
extern "C" {
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;
}
