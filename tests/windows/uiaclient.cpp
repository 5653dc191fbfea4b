// uiaclient TITLE NAME: a UI Automation client, as a Windows screen reader
// is one. It attaches to the top-level window titled TITLE, which is what
// makes a Qt program raise its UI Automation events, and prints the centre
// of the element named NAME in that window, in screen coordinates:
// "element X Y". Where the system has no UI Automation clients
// (UiaClientsAreListening() is FALSE) it says so and exits with 77; on any
// other failure it names it and exits with 1.
//
// MinGW-w64's headers before version 11 have no IUIAutomation: the few
// identifiers and methods used here are declared below, in their vtable order.

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>

// Outside the unnamed namespace: GCC takes a class there, which nothing in
// this file derives from, for one that no object can have, and turns the
// calls of its pure virtual methods into jumps to address 0.
struct UiaCondition : IUnknown {
};

struct UiaElement;

// IUIAutomationElementArray.
struct UiaElementArray : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Length(int *length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetElement(int index, UiaElement **element) = 0;
};

// IUIAutomationElement up to get_CurrentBoundingRectangle; the arguments of
// the methods that are not called are left untyped.
struct UiaElement : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFirst(long, void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAll(long scope, UiaCondition *condition, UiaElementArray **found) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache(long, void *, void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache(long, void *, void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache(void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(long, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValueEx(long, BOOL, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValue(long, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValueEx(long, BOOL, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(long, void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedPatternAs(long, void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPattern(long, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedPattern(long, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedParent(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCachedChildren(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProcessId(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentControlType(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentLocalizedControlType(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentName(BSTR *name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentAcceleratorKey(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentAccessKey(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentHasKeyboardFocus(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsKeyboardFocusable(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsEnabled(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentAutomationId(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentClassName(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentHelpText(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentCulture(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsControlElement(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsContentElement(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsPassword(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentNativeWindowHandle(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentItemType(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsOffscreen(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentOrientation(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentFrameworkId(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsRequiredForForm(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentItemStatus(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentBoundingRectangle(RECT *rect) = 0;
};

// IUIAutomation up to CreateTrueCondition.
struct UiaAutomation : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CompareElements(void *, void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds(void *, void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRootElement(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(HWND window, UiaElement **element) = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromPoint(POINT, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFocusedElement(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRootElementBuildCache(void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromHandleBuildCache(HWND, void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromPointBuildCache(POINT, void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFocusedElementBuildCache(void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTreeWalker(void *, void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ControlViewWalker(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentViewWalker(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RawViewWalker(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RawViewCondition(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ControlViewCondition(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentViewCondition(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCacheRequest(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTrueCondition(UiaCondition **condition) = 0;
};

namespace {

const int skipped = 77;

const CLSID clsidCUIAutomation8 = {0xe22ad333, 0xb25f, 0x460c, {0x83, 0xd0, 0x05, 0x81, 0x10, 0x73, 0x95, 0xc9}};
const IID iidIUIAutomation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
const long treeScopeDescendants = 0x4;

// Whether UI Automation clients are listening, as a provider asks: Qt's
// Windows plug-in raises no event otherwise.
bool clientsAreListening()
{
    HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
    if (!core)
        return false;
    using Listening = BOOL(WINAPI *)();
    auto listening = reinterpret_cast<Listening>(reinterpret_cast<void *>(GetProcAddress(core, "UiaClientsAreListening")));
    return listening && listening();
}

int fail(const char *what, HRESULT result)
{
    std::printf("%s failed: HRESULT 0x%08lx\n", what, static_cast<unsigned long>(result));
    return 1;
}

int run(const wchar_t *title, const wchar_t *name)
{
    UiaAutomation *automation = nullptr;
    const HRESULT created = CoCreateInstance(clsidCUIAutomation8, nullptr, CLSCTX_INPROC_SERVER, iidIUIAutomation,
                                             reinterpret_cast<void **>(&automation));
    if (!clientsAreListening()) {
        std::printf("this system has no UI Automation clients: UiaClientsAreListening() is FALSE\n");
        return skipped;
    }
    if (FAILED(created))
        return fail("CoCreateInstance(CLSID_CUIAutomation8)", created);

    HWND window = FindWindowW(nullptr, title);
    if (!window) {
        std::printf("no top-level window titled %ls\n", title);
        return 1;
    }
    UiaElement *root = nullptr;
    HRESULT result = automation->ElementFromHandle(window, &root);
    if (FAILED(result) || !root)
        return fail("ElementFromHandle", result);

    // Wine's property conditions cannot compare strings: every element,
    // compared by name here.
    UiaCondition *all = nullptr;
    result = automation->CreateTrueCondition(&all);
    if (FAILED(result) || !all)
        return fail("CreateTrueCondition", result);
    UiaElementArray *elements = nullptr;
    result = root->FindAll(treeScopeDescendants, all, &elements);
    if (FAILED(result) || !elements)
        return fail("FindAll", result);
    int count = 0;
    result = elements->get_Length(&count);
    if (FAILED(result))
        return fail("get_Length", result);
    UiaElement *element = nullptr;
    for (int i = 0; i < count && !element; ++i) {
        UiaElement *candidate = nullptr;
        BSTR candidateName = nullptr;
        if (SUCCEEDED(elements->GetElement(i, &candidate)) && candidate
            && SUCCEEDED(candidate->get_CurrentName(&candidateName)) && candidateName
            && std::wcscmp(candidateName, name) == 0)
            element = candidate;
        else if (candidate)
            candidate->Release();
        SysFreeString(candidateName);
    }
    if (!element) {
        std::printf("none of the window's %d elements is named %ls\n", count, name);
        return 1;
    }
    RECT rect{};
    result = element->get_CurrentBoundingRectangle(&rect);
    if (FAILED(result))
        return fail("get_CurrentBoundingRectangle", result);
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        std::printf("the element named %ls has an empty rectangle\n", name);
        return 1;
    }
    std::printf("element %ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);

    element->Release();
    elements->Release();
    all->Release();
    root->Release();
    automation->Release();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        std::printf("usage: uiaclient TITLE NAME\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = run(argv[1], argv[2]);
    std::fflush(stdout);
    CoUninitialize();
    return status;
}
