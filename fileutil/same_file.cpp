// Whether two names reach one file. Files are told apart by their identity on the volume, so
// the answer holds for every spelling of a name (case, relative or absolute, "." and ".."),
// for hard and symbolic links, and on file systems without DOS attributes; nothing on disk is
// touched to find it out.
#include "fileutil/fileutil.h"

bool SameFile(const char* path1, const char* path2) {
    FileIdentity first, second;
    LastError = 0;
    if (!Dos.Identify(path1, &first, &LastError)) return false;
    if (!Dos.Identify(path2, &second, &LastError)) return false;
    return first.Volume == second.Volume && first.Index == second.Index;
}
