#include "Maildir.h"

#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <map>
#include <mutex>

namespace kz {

bool ModuleContainsClientExceptionHandler = false;

namespace {
thread_local String tLastError;

/// The dialog and viewers of one client library.
struct THooks
{
    TKzCreateFolderDialogProc FolderDialog;
    TKzShowPropertiesProc Properties;
    TKzShowFieldsProc Fields;
};
std::mutex gHooksLock;
THooks gLastHooks; ///< those installed last, by any library
std::map<String, THooks> gLibraryHooks;

template <class Proc>
void Install(Proc THooks::*slot, Proc proc, const String& library)
{
    std::lock_guard hold(gHooksLock);
    if (!library.empty()) gLibraryHooks[library].*slot = proc;
    gLastHooks.*slot = std::move(proc);
}

/// A library's hook, else the one installed last.
template <class Proc>
Proc HookOf(Proc THooks::*slot, const String& library)
{
    std::lock_guard hold(gHooksLock);
    auto it = gLibraryHooks.find(library);
    if (it != gLibraryHooks.end() && it->second.*slot) return it->second.*slot;
    return gLastHooks.*slot;
}
} // namespace

EKzMAPIException CreateKzMAPIException(HRESULT code, const String& message)
{
    return EKzMAPIException(message, code);
}

EKzMAPIException CreateKzMAPIException(HRESULT code, const String& message,
                                       std::initializer_list<FormatArg> args)
{
    return EKzMAPIException(Format(message, args), code);
}

void KzSetLastMAPIError(const String& message)
{
    tLastError = message;
}

void MAPICheck(HRESULT hr)
{
    if (Succeeded(hr)) return;
    String message = std::exchange(tLastError, String());
    if (message.empty()) message = Format(u"MAPI call failed with code $%.8x", {static_cast<LongWord>(hr)});
    throw EKzMAPIException(message, hr);
}

HRESULT KzHandleSafeCallException() noexcept
{
    try {
        throw;
    } catch (const EOleSysError& e) {
        tLastError = e.Message();
        return Failed(e.ErrorCode()) ? e.ErrorCode() : E_UNEXPECTED;
    } catch (const Exception& e) {
        tLastError = e.Message();
    } catch (const std::exception& e) {
        tLastError = FromUtf8(e.what());
    } catch (...) {
        tLastError.clear();
    }
    return E_UNEXPECTED;
}

bool KzInSet(Cardinal flag, Cardinal flags)
{
    return (flag & flags) != 0;
}

String PropTypeToStr(Word type)
{
    static const std::vector<std::pair<Word, const char16_t*>> names = {
        {2, u"PT_I2"},          {3, u"PT_LONG"},          {4, u"PT_R4"},
        {5, u"PT_DOUBLE"},      {6, u"PT_CURRENCY"},      {7, u"PT_APPTIME"},
        {10, u"PT_ERROR"},      {11, u"PT_BOOLEAN"},      {13, u"PT_OBJECT"},
        {20, u"PT_I8"},         {30, u"PT_STRING8"},      {31, u"PT_UNICODE"},
        {64, u"PT_SYSTIME"},    {72, u"PT_CLSID"},        {258, u"PT_BINARY"},
        {4099, u"PT_MV_LONG"},  {4126, u"PT_MV_STRING8"}, {4127, u"PT_MV_UNICODE"},
        {4354, u"PT_MV_BINARY"}};
    for (auto& n : names)
        if (n.first == type) return n.second;
    return Format(u"PT_%d", {type});
}

String PropTagToStr(LongWord tag)
{
    static const std::vector<std::pair<LongWord, const char16_t*>> names = {
        {PR_ENTRYID, u"PR_ENTRYID"},
        {PR_OBJECT_TYPE, u"PR_OBJECT_TYPE"},
        {PR_STORE_ENTRYID, u"PR_STORE_ENTRYID"},
        {PR_PARENT_ENTRYID, u"PR_PARENT_ENTRYID"},
        {PR_DISPLAY_NAME, u"PR_DISPLAY_NAME"},
        {PR_CONTAINER_CLASS, u"PR_CONTAINER_CLASS"},
        {PR_FOLDER_TYPE, u"PR_FOLDER_TYPE"},
        {PR_CONTENT_COUNT, u"PR_CONTENT_COUNT"},
        {PR_CONTENT_UNREAD, u"PR_CONTENT_UNREAD"},
        {PR_SUBFOLDERS, u"PR_SUBFOLDERS"},
        {PR_FOLDER_CHILD_COUNT, u"PR_FOLDER_CHILD_COUNT"},
        {PR_DEFAULT_STORE, u"PR_DEFAULT_STORE"},
        {PR_SUBJECT, u"PR_SUBJECT"},
        {PR_MESSAGE_CLASS, u"PR_MESSAGE_CLASS"},
        {PR_CLIENT_SUBMIT_TIME, u"PR_CLIENT_SUBMIT_TIME"},
        {PR_SENDER_NAME, u"PR_SENDER_NAME"},
        {PR_SENDER_EMAIL_ADDRESS, u"PR_SENDER_EMAIL_ADDRESS"},
        {PR_DISPLAY_CC, u"PR_DISPLAY_CC"},
        {PR_DISPLAY_TO, u"PR_DISPLAY_TO"},
        {PR_MESSAGE_DELIVERY_TIME, u"PR_MESSAGE_DELIVERY_TIME"},
        {PR_MESSAGE_FLAGS, u"PR_MESSAGE_FLAGS"},
        {PR_MESSAGE_SIZE, u"PR_MESSAGE_SIZE"},
        {PR_HASATTACH, u"PR_HASATTACH"},
        {PR_INTERNET_MESSAGE_ID, u"PR_INTERNET_MESSAGE_ID"}};
    for (auto& n : names)
        if (n.first == tag || (PropType(tag) == PT_ERROR && (n.first >> 16) == (tag >> 16))) return n.second;
    return Format(u"$%.8x", {tag});
}

bool SameGuid(const TGUID& a, const TGUID& b)
{
    return a == b;
}

Integer KzVarArrayCount(const Variant& v)
{
    return v.IsArray() ? static_cast<Integer>(v.AsBytes().size()) : 0;
}

TKzMAPIPropInfo GetPropInfo(const TKzMAPIPropDef& def, bool)
{
    TKzMAPIPropInfo info;
    info.IsNamed = def.Named;
    info.NameIsString = def.NameIsString;
    info.Name = def.Name;
    info.ID = def.ID;
    info.Guid = def.Guid;
    return info;
}

String TKzMAPIPropValue::AsText() const
{
    if (Value.IsEmpty() || Value.IsNull()) return {};
    switch (Type()) {
    case PT_ERROR:
        return Format(u"$%.8x", {static_cast<LongWord>(Value.AsInteger())});
    case PT_BOOLEAN:
        return Value.AsBoolean() ? u"True" : u"False";
    case PT_SYSTIME:
        return FormatDateTime(u"yyyy-mm-dd hh:nn:ss", Value.AsDouble());
    case PT_BINARY: {
        String out;
        for (Byte b : Value.AsBytes())
            out += Format(u"%.2X", {b});
        return out;
    }
    default:
        return Value.AsString();
    }
}

const TKzMAPIPropValue& TKzMAPIProperties::Items(Integer index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[index];
}

void TKzMAPIProp::GetPropValues(const std::vector<LongWord>*)
{
    if (FLoaded) return;
    std::vector<TKzMAPIPropValue> values;
    LoadProps(values);
    FProps.FItems = std::move(values);
    FLoaded = true;
}

const TKzMAPIProperties& TKzMAPIProp::Get_Properties()
{
    GetPropValues(nullptr);
    return FProps;
}

bool TKzMAPIProp::FindProp(LongWord tag, Variant& value)
{
    for (const TKzMAPIPropValue& v : Get_Properties().FItems)
        if (v.Def.Tag == tag) {
            value = v.Value;
            return true;
        }
    return false;
}

bool TKzMAPIProp::HasProp(LongWord tag)
{
    Variant v;
    return FindProp(tag, v);
}

Variant TKzMAPIProp::GetPropValue(LongWord tag)
{
    Variant v;
    if (!FindProp(tag, v))
        throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"Property %s not found", {PropTagToStr(tag)});
    return v;
}

String TKzMAPIProp::GetPropString(LongWord tag)
{
    TKzMAPIPropValue v;
    v.Def.Tag = tag;
    v.Value = GetPropValue(tag);
    return v.AsText();
}

TKzMAPIProp::TKzMAPIProp(TSession* session, String library) : FSession(session), FLibrary(std::move(library))
{
}

Integer TKzMAPIProp::GetPropInt(LongWord tag)
{
    return GetPropValue(tag).AsInteger();
}

void SetCreateFolderDialogProc(TKzCreateFolderDialogProc proc, const String& library)
{
    Install(&THooks::FolderDialog, std::move(proc), library);
}
void SetShowPropertiesProc(TKzShowPropertiesProc proc, const String& library)
{
    Install(&THooks::Properties, std::move(proc), library);
}
void SetShowFieldsProc(TKzShowFieldsProc proc, const String& library)
{
    Install(&THooks::Fields, std::move(proc), library);
}

void KzShowProperties(TKzMAPIProp& object)
{
    TKzShowPropertiesProc proc = HookOf(&THooks::Properties, object.ClientLibrary());
    if (!proc) throw CreateKzMAPIException(MAPI_E_NO_SUPPORT, u"No property viewer is installed");
    proc(object);
}

void KzShowFields(IKzMAPITableBase* table)
{
    auto* rows = dynamic_cast<mail::TRowTable*>(table);
    TKzShowFieldsProc proc = HookOf(&THooks::Fields, rows ? rows->Library() : String());
    if (!proc) throw CreateKzMAPIException(MAPI_E_NO_SUPPORT, u"No field viewer is installed");
    proc(table);
}

namespace mail {
Ref<IKzMAPIFolderDialog> CreateFolderDialog(TSession& session)
{
    TKzCreateFolderDialogProc proc = HookOf(&THooks::FolderDialog, SessionLibrary(&session));
    if (!proc) throw CreateKzMAPIException(MAPI_E_NO_SUPPORT, u"No folder dialog is installed");
    return proc(session);
}
} // namespace mail

// ---- late binding

Variant OleInvoke(const Variant& object, const String& member, std::vector<Variant> args, Word flags)
{
    Ref<IDispatch> dispatch = Supports<IDispatch>(object.AsInterface());
    if (!dispatch) throw EOleSysError(u"The object does not support automation", E_NOINTERFACE);
    std::vector<DISPID> ids;
    HRESULT hr = dispatch->GetIDsOfNames(IInterface::IID, {member}, 0, ids);
    if (Failed(hr) || ids.empty())
        throw EOleSysError(Format(u"Unknown name \"%s\"", {member}), DISP_E_UNKNOWNNAME);
    TDispParams params;
    params.Args.assign(args.rbegin(), args.rend());
    Variant result;
    TExcepInfo info;
    hr = dispatch->Invoke(ids[0], IInterface::IID, 0, flags, params, &result, &info, nullptr);
    if (hr == DISP_E_EXCEPTION) throw EOleSysError(info.Description, info.SCode ? info.SCode : E_FAIL);
    if (Failed(hr)) throw EOleSysError(Format(u"Calling \"%s\" failed", {member}), hr);
    return result;
}

} // namespace kz
