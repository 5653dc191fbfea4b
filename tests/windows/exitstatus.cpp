// exitstatus NAME: waits for the running process whose executable is named
// NAME (such as addrcheck.exe) to end, for the tests of programs that another
// program starts without waiting for them. Prints the process's executable
// path once it holds the process, then its exit status. Exits with 0 then,
// with 3 when no such process runs, 4 when more than one does, 2 on a wrong
// command line and 1 when Windows refuses a step.
#include <cstdio>
#include <cwchar>
#include <windows.h>
#include <tlhelp32.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: exitstatus NAME\n");
        return 2;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD pid = 0;
    int found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, argv[1]) == 0) {
            pid = entry.th32ProcessID;
            ++found;
        }
    }
    CloseHandle(snapshot);
    if (found != 1) {
        fwprintf(stderr, L"%d processes named %ls\n", found, argv[1]);
        return found == 0 ? 3 : 4;
    }
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return 1;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(process, 0, path, &size))
        return 1;
    // UTF-8, so that a path with any letters reads back.
    char utf8[4 * MAX_PATH];
    if (!WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof utf8, nullptr, nullptr))
        return 1;
    printf("%s\n", utf8);
    fflush(stdout);
    DWORD status;
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &status))
        return 1;
    printf("%lu\n", static_cast<unsigned long>(status));
    return 0;
}
