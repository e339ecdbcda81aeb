#include "cli/names.h"

#include "cli/messages.h"
#include "fileutil/fileutil.h"
#include "platform/file_host/file_host.h"
#include "platform/system/ascii.h"
#include "platform/system/path_name.h"

std::string PackedNameBeside(const std::string& source) {
    // The base name up to its first dot, its first 8 characters (whole UTF-8 sequences: a name
    // of the local encoding is never cut inside one).
    const std::string file = NameOf(source);
    std::string name;
    std::size_t characters = 0;
    for (char c : file.substr(0, file.find('.'))) {
        const bool continues = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (!continues && characters++ == 8) break;
        name += AsciiLower(c);
    }
    if (name.empty()) return "";
    return DirectoryOf(source) + name + ".inf";
}

std::string NameFieldOf(const std::string& path, const CodePage& names) {
    // The file name: after the last separator of either system or a drive's colon, as the
    // packer takes it.
    return names.StoredName(path.substr(NameStart(path, NameRule::Windows)));
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
#ifdef _WIN32
    if (IsWindowsDeviceName(name)) return false;                 // a device in every directory
    if (name.back() == '.' || name.back() == ' ') return false;  // Windows drops them: another name
#endif
    return true;
}

std::string LauncherNameNote(const std::string& destination) {
    std::string file = NameOf(destination);
    if (file.size() <= 4) return "";
    std::string extension = file.substr(file.size() - 4), stem = file.substr(0, file.size() - 4);
    bool lower = extension == ".bin";
    extension = AsciiUpper(extension);
    if (extension != ".BIN") return "";
    if (lower) extension = ".bin";
    char base[BaseNameSize];
    ExtractBaseName(base, file.c_str());
    if (stem == base) return "";
    return "a launcher named " + Printable(stem) + (lower ? ".exe" : ".EXE") + " looks for " +
           Printable(base) + extension + ", not " + Printable(file);
}
