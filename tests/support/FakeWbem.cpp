/*
 * Builds scripted WMI objects and answers calls on them from memory. A test fills a class object
 * through setters that all pass through slot, and Get later copies the stored values out. An event
 * source is loaded with answers in order, and Next takes one off the front per call while
 * recording how it was asked. References follow COM rules throughout: what is stored holds its own
 * reference, and what is handed out belongs to the caller.
 */
#include "FakeWbem.h"

namespace fake_wbem {

// The counter is a local static, so it exists before the first fake is built, even one built
// during static initialization.
std::atomic<int>& liveFakes()
{
    static std::atomic<int> count{0};
    return count;
}

FakeClassObject::~FakeClassObject()
{
    for (auto& property : m_properties)
        VariantClear(&property.second.value);
}

FakeClassObject::Property& FakeClassObject::slot(const wchar_t* name)
{
    // Names are compared exactly, case included.
    auto found = m_properties.find(name);
    if (found == m_properties.end()) {
        found = m_properties.emplace(name, Property()).first;
        VariantInit(&found->second.value);
    }
    // Setting a property again drops its old value and any failure set before, so the last setter
    // wins.
    found->second.result = S_OK;
    VariantClear(&found->second.value);
    return found->second;
}

FakeClassObject& FakeClassObject::text(const wchar_t* name, const std::wstring& value)
{
    Property& property = slot(name);
    property.value.vt = VT_BSTR;
    property.value.bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    return *this;
}

FakeClassObject& FakeClassObject::number(const wchar_t* name, VARTYPE type, LONG value)
{
    Property& property = slot(name);
    property.value.vt = type;
    property.value.lVal = value;
    return *this;
}

FakeClassObject& FakeClassObject::null(const wchar_t* name)
{
    slot(name).value.vt = VT_NULL;
    return *this;
}

FakeClassObject& FakeClassObject::object(const wchar_t* name, IUnknown* value)
{
    Property& property = slot(name);
    property.value.vt = VT_UNKNOWN;
    property.value.punkVal = value;
    // The reference is needed because VariantClear releases the pointer later.
    if (value)
        value->AddRef();
    return *this;
}

FakeClassObject& FakeClassObject::failing(const wchar_t* name, HRESULT result)
{
    slot(name).result = result;
    return *this;
}

HRESULT STDMETHODCALLTYPE FakeClassObject::Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type,
                                               LONG* flavor)
{
    if (!name || !value || flags != 0)
        return WBEM_E_INVALID_PARAMETER;
    auto found = m_properties.find(name);
    if (found == m_properties.end())
        return WBEM_E_NOT_FOUND;
    if (FAILED(found->second.result))
        return found->second.result;
    // VariantCopy clears its destination first, so a variant the caller left uninitialized must be
    // made empty before it.
    VariantInit(value);
    if (type)
        *type = CIM_EMPTY;
    if (flavor)
        *flavor = 0;
    return VariantCopy(value, &found->second.value);
}

ComPtr<FakeClassObject> processInstance(LONG pid, const std::wstring& name, const std::wstring& commandLine)
{
    ComPtr<FakeClassObject> instance = make<FakeClassObject>();
    instance->number(L"ProcessID", VT_I4, pid).text(L"Name", name).text(L"CommandLine", commandLine);
    return instance;
}

ComPtr<FakeClassObject> creationEvent(IUnknown* instance)
{
    ComPtr<FakeClassObject> event = make<FakeClassObject>();
    event->object(L"TargetInstance", instance);
    return event;
}

FakeEventSource& FakeEventSource::answer(HRESULT result, IWbemClassObject* object, ULONG returned)
{
    Answer next;
    next.result = result;
    next.object = object;
    next.returned = returned;
    m_script.push_back(next);
    return *this;
}

HRESULT STDMETHODCALLTYPE FakeEventSource::Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                                                ULONG* returned)
{
    // Calls are recorded before the arguments are checked, so rejected ones count too.
    ++m_nextCalls;
    m_timeouts.push_back(timeout);
    if (timeout != static_cast<LONG>(WBEM_INFINITE) || count != 1)
        m_onlyInfiniteSingle = false;
    if (!objects || !returned)
        return WBEM_E_INVALID_PARAMETER;
    *objects = nullptr;
    *returned = 0;
    if (m_script.empty())
        return WBEM_E_FAILED;
    Answer next = m_script.front();
    // The queue's reference goes here; the local copy keeps the object until Detach passes that
    // reference to the caller.
    m_script.pop_front();
    *objects = next.object.Detach();
    *returned = next.returned;
    return next.result;
}

} // namespace fake_wbem
