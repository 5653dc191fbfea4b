// leavemark: a stand-in for another program's uninstaller. Each run leaves
// a file beside the executable, named after it with ".ran" appended, so that
// a test sees whether anything ran it. Exits with 0, or 1 when Windows
// refuses a step.
#include <string>
#include <windows.h>

int wmain()
{
    wchar_t path[MAX_PATH];
    const DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (size == 0 || size == MAX_PATH)
        return 1;
    const std::wstring mark = std::wstring(path, size) + L".ran";
    HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(file);
    return 0;
}
