#include "names.h"

#include "file_host.h"
#include "fileutil.h"
#include "messages.h"

std::string PackedNameBeside(const std::string& source) {
    char base[BaseNameSize];
    ExtractBaseName(base, source.c_str());
    if (base[0] == '\0') return "";
    std::string name = base;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return DirectoryOf(source) + name + ".inf";
}

std::string NameFieldOf(const std::string& path) {
    char name[FileNameSize];
    ExtractFileName(name, path.c_str());
    return name;
}

std::string LocalName(const std::string& stored) { return stored; }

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
    for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (extension != ".BIN") return "";
    if (lower) extension = ".bin";
    char base[BaseNameSize];
    ExtractBaseName(base, file.c_str());
    if (stem == base) return "";
    return "a launcher named " + Printable(stem) + (lower ? ".exe" : ".EXE") + " looks for " +
           Printable(base) + extension + ", not " + Printable(file);
}
