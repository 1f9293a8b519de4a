// Compiled into every target that links the API (an interface source of its
// CMake target): a reference from the program's own code to the start-up table
// of start_up.cc. A static link then takes that object from the archive, and a
// shared one keeps the library as needed, also under --as-needed; either way
// every schema file registers and every enumeration table is filled before
// main, even in a program that refers to nothing else of the library.
extern "C" const void* const zorv_proto_start_up_objects[];

namespace {

[[gnu::used]] const void* const* const zorv_start_up_anchor = zorv_proto_start_up_objects;

}  // namespace
