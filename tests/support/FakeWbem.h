// Small COM objects that stand in for WMI: class objects with scripted
// properties, an event source with a scripted run of Next results, and a
// locator and a service that do nothing. Every fake counts itself alive, so
// that a test can see a reference kept or released too late.
#ifndef ORVA_TESTS_FAKEWBEM_H
#define ORVA_TESTS_FAKEWBEM_H

#include <windows.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fake_wbem {

using Microsoft::WRL::ComPtr;

// Fakes alive in this process.
std::atomic<int>& liveFakes();

// Gives a fake its identity, reference count and entry in the live count, so that a derived class
// writes only the methods of Interface itself. The object deletes itself on the last Release and
// must therefore be created with new, never on the stack or as a member.
template <class Interface>
class FakeCom : public Interface
{
public:
    FakeCom() { ++liveFakes(); }
    // Virtual because Release deletes through this base: without it the destructor of
    // FakeClassObject would not run and its variants would leak. The live count drops only after
    // the derived part is destroyed.
    virtual ~FakeCom() { --liveFakes(); }
    FakeCom(const FakeCom&) = delete;
    FakeCom& operator=(const FakeCom&) = delete;

    // Answers for IUnknown and for the one interface the fake implements. A successful query adds
    // a reference that the caller must release; a refused one sets the output to null, as COM
    // callers expect.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface))) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local, since the member no longer exists once the object has
        // deleted itself.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // Starts at 1, the creator's reference. With make the returned pointer takes it over, so two
    // further AddRef calls give 3 and three Release calls then delete the object.
    std::atomic<ULONG> m_references{1};
};

// A new fake, held by the returned pointer alone. (Not Attach: mingw-w64's
// Attach takes a reference of its own, Microsoft's does not.)
template <class T, class... Args>
ComPtr<T> make(Args&&... args)
{
    // Writing through the address stores the raw pointer without an AddRef, so the count stays at
    // the 1 the constructor set. An ordinary assignment would make it 2 and the fake would never
    // die.
    ComPtr<T> object;
    *object.ReleaseAndGetAddressOf() = new T(std::forward<Args>(args)...);
    return object;
}

// An object that is no class object.
class FakeUnknown : public FakeCom<IUnknown>
{
};

// A property bag behind the WMI object interface. Tests fill it by name before handing it over,
// and the code under test reads it back through Get. No lock guards the map, so the filling must
// be finished before another thread reads.
class FakeClassObject : public FakeCom<IWbemClassObject>
{
public:
    ~FakeClassObject() override;

    // The setters return the object itself, so that calls can be chained. They return a plain
    // reference without counting it, so a ComPtr must hold the object meanwhile.
    FakeClassObject& text(const wchar_t* name, const std::wstring& value);
    // The value is written as a LONG whatever type says, so type should be one that reads its
    // value from those bytes, such as VT_I4.
    FakeClassObject& number(const wchar_t* name, VARTYPE type, LONG value);
    // The property exists and holds VT_NULL, so Get succeeds. A name that was never set gives
    // WBEM_E_NOT_FOUND instead.
    FakeClassObject& null(const wchar_t* name);
    // Keeps a reference to value until the property is set again or this object dies. A null value
    // is stored as VT_UNKNOWN with a null pointer, which differs from VT_NULL.
    FakeClassObject& object(const wchar_t* name, IUnknown* value);
    // Makes Get return result for this name and leave the caller's variant untouched. Only a
    // failure code has this effect: with a success code Get goes on and delivers an empty variant.
    FakeClassObject& failing(const wchar_t* name, HRESULT result);

    // Hands out a copy that the caller must clear. The type is reported as CIM_EMPTY and the
    // flavor as 0 for any property, so a reader has to go by the variant's own vt. Flags other
    // than 0 are refused.
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) override;

    // The rest of the interface is pure virtual and needs bodies before the class can be created.
    // These return E_NOTIMPL and leave the output arguments as they were, so a caller must look at
    // the result before using them.
    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

private:
    // Copying a Property copies the variant's bytes without a new string or reference, and it has
    // no destructor that frees them. Ownership therefore stays with the map entry, which slot and
    // the destructor of FakeClassObject clear.
    struct Property {
        HRESULT result = S_OK;
        VARIANT value;
    };
    // Finds or creates the entry and returns it empty with result S_OK, ready for a setter to
    // fill.
    Property& slot(const wchar_t* name);

    // Map entries keep their address when others are added, so a reference from slot stays valid
    // while the object lives.
    std::map<std::wstring, Property> m_properties;
};

// A Win32_Process instance as WMI hands it out.
ComPtr<FakeClassObject> processInstance(LONG pid, const std::wstring& name, const std::wstring& commandLine);
// An __InstanceCreationEvent whose TargetInstance is instance.
ComPtr<FakeClassObject> creationEvent(IUnknown* instance);

// Answers Next from a script; once the script is used up every call fails.
class FakeEventSource : public FakeCom<IEnumWbemClassObject>
{
public:
    // One answer of Next: its result, the object handed out (may be null)
    // and the count it reports.
    FakeEventSource& answer(HRESULT result, IWbemClassObject* object, ULONG returned);
    // The ordinary case: one object and a count of 1. The source takes its own reference, so the
    // test may release its pointer right after.
    FakeEventSource& event(IWbemClassObject* object) { return answer(WBEM_S_NO_ERROR, object, 1); }
    // No object and a count of 0. The default stands for a lost connection to WMI.
    FakeEventSource& failure(HRESULT result = WBEM_E_TRANSPORT_FAILURE) { return answer(result, nullptr, 0); }

    // True once the last answer has been handed out, which is before the caller has dealt with it.
    bool exhausted() const { return m_script.empty(); }
    int nextCalls() const { return m_nextCalls; }
    // Stays true as long as each call asked for one object with WBEM_INFINITE, and also when Next
    // was never called; check nextCalls beside it. One call that differs makes it false for good.
    bool askedOneAtATimeWithoutTimeout() const { return m_onlyInfiniteSingle; }
    // One entry per call of Next in call order, those refused for null pointers included.
    const std::vector<LONG>& timeouts() const { return m_timeouts; }

    // Never waits, whatever timeout is given: it answers from the script at once. With the script
    // used up it returns WBEM_E_FAILED, a null object and a count of 0, so a loop that reads
    // events comes to an end.
    HRESULT STDMETHODCALLTYPE Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) override;

    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return E_NOTIMPL; }

private:
    // The count is kept apart from the object, so a script can also make them disagree, for
    // example success with a count of 1 and a null object.
    struct Answer {
        HRESULT result;
        ComPtr<IWbemClassObject> object;
        ULONG returned;
    };
    std::deque<Answer> m_script;
    int m_nextCalls = 0;
    bool m_onlyInfiniteSingle = true;
    std::vector<LONG> m_timeouts;
};

// Only an identity to pass around and count: connecting through it fails and leaves the services
// pointer unset.
class FakeLocator : public FakeCom<IWbemLocator>
{
public:
    HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR, const BSTR, const BSTR, const BSTR, LONG, const BSTR,
                                            IWbemContext*, IWbemServices**) override
    {
        return E_NOTIMPL;
    }
};

// As with the locator, its use lies in being held and released. Each operation fails with
// E_NOTIMPL, so no query gives an enumerator.
class FakeServices : public FakeCom<IWbemServices>
{
public:
    HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**,
                                            IWbemCallResult**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG, IWbemObjectSink**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObject(const BSTR, LONG, IWbemContext*, IWbemClassObject**,
                                        IWbemCallResult**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override
    {
        return E_NOTIMPL;
    }
    // Subscribing here does not lead to a FakeEventSource; a test has to hand that one over
    // itself.
    HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                                    IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                                         IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                         IWbemClassObject**, IWbemCallResult**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                              IWbemObjectSink*) override { return E_NOTIMPL; }
};

} // namespace fake_wbem

#endif
