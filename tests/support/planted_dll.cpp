// A DLL of no system's: the DLL search test puts copies of it where only a planted DLL would
// lie, and checks whether the search finds them.
extern "C" __declspec(dllexport) int PlantedDll() { return 42; }
