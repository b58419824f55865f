// The component's options, its lifecycle and the lists of provider types, providers, algorithms and
// containers.
#include "../uKzCrypt.h"

#include "Internal.h"

namespace kz::capi {

namespace {

// Opens and closes a CryptoAPI provider context and lists what the system and that context offer.
// The options object holds the acquire flags, and SetActive turns them, with the provider and
// container names, into the handle FProvider, where 0 means closed. Provider types and providers
// can be listed at any time, while algorithms, containers and random bytes need the open handle.
// Lists are built on first use and cached; closing drops the two that belong to the open provider.
// The options and the container name affect each other, so their setters must keep both in step.
constexpr const char16_t* kDefaultProvider = u"(Default)";
// Capacity in bytes for one name including its terminating zero, so up to 511 bytes of text fit.
constexpr std::size_t kNameBuffer = 512;

String Trimmed(const String& s)
{
    std::size_t first = s.find_first_not_of(u" \t\r\n");
    if (first == String::npos) return String();
    std::size_t last = s.find_last_not_of(u" \t\r\n");
    return s.substr(first, last - first + 1);
}

/// A name parameter of the open provider: 8-bit text, the length less its terminating zero.
bool ProviderText(HCRYPTPROV provider, DWORD param, String& text)
{
    Byte buffer[kNameBuffer] = {};
    // Goes in as the capacity of the buffer and comes back as the number of bytes delivered.
    DWORD size = sizeof buffer;
    if (!CryptGetProvParam(provider, param, 0, buffer, size)) return false;
    // The reported size counts the terminating zero: a size of 5 gives 4 bytes of text. The test
    // for 0 keeps the unsigned subtraction from wrapping round. On failure text is left untouched,
    // and the name getters rely on that for their fallback.
    text = FromUtf8(std::string(reinterpret_cast<const char*>(buffer), size > 0 ? size - 1 : 0));
    return true;
}

} // namespace

// ---- options

TKzCspOptions::TKzCspOptions(TKzCSP* AOwner) : FOwner(AOwner) {}

TKzCspOptions::~TKzCspOptions() = default;

// The table is built once, on the first call, and shared by all instances. The property names are
// strings of their own and need not match the accessors: UseExistingContainer is served by
// GetUseExisting.
const TClassInfo& TKzCspOptions::StaticClassInfo()
{
    using C = TKzCspOptions;
    static const TClassInfo info = TClassInfo::Make<C, TPersistent>(
        u"TKzCspOptions",
        {
            BooleanProperty<C>(u"PersistContainer", &C::GetPersistContainer, &C::SetPersistContainer),
            BooleanProperty<C>(u"UseExistingContainer", &C::GetUseExisting, &C::SetUseExisting),
            BooleanProperty<C>(u"CanCreateNewContainer", &C::GetCanCreateNewContainer,
                               &C::SetCanCreateNewContainer),
            BooleanProperty<C>(u"MachineContainer", &C::GetMachineContainer, &C::SetMachineContainer),
            BooleanProperty<C>(u"Silent", &C::GetSilent, &C::SetSilent),
            BooleanProperty<C>(u"DeleteContainerAfterClose", &C::GetDeleteContainerAfterClose,
                               &C::SetDeleteContainerAfterClose),
        });
    return info;
}

// Copies the fields directly rather than through the setters, so the side effects of
// SetPersistContainer do not run and the result does not depend on the order of the lines. FOwner
// stays as it is, because the options remain with their own component. A source of another type,
// or a null one, goes to the base class.
void TKzCspOptions::Assign(const TPersistent* ASource)
{
    if (auto* source = dynamic_cast<const TKzCspOptions*>(ASource)) {
        FCRYPT_VERIFYCONTEXT = source->FCRYPT_VERIFYCONTEXT;
        FCRYPT_NEWKEYSET = source->FCRYPT_NEWKEYSET;
        FCRYPT_MACHINE_KEYSET = source->FCRYPT_MACHINE_KEYSET;
        FCRYPT_SILENT = source->FCRYPT_SILENT;
        FUseExisting = source->FUseExisting;
        FDeleteContainerAfterClose = source->FDeleteContainerAfterClose;
        FPersistContainer = source->FPersistContainer;
        return;
    }
    TPersistent::Assign(ASource);
}

// Builds the flag word for CryptAcquireContext. A new machine container gives CRYPT_NEWKEYSET
// (0x8) | CRYPT_MACHINE_KEYSET (0x20) = 0x28. Use of an existing container and deletion after
// close have no bit here; SetActive handles them separately.
LongWord TKzCspOptions::GetFlags() const
{
    LongWord flags = 0;
    if (FCRYPT_VERIFYCONTEXT) flags |= CRYPT_VERIFYCONTEXT;
    if (FCRYPT_NEWKEYSET) flags |= CRYPT_NEWKEYSET;
    if (FCRYPT_MACHINE_KEYSET) flags |= CRYPT_MACHINE_KEYSET;
    if (FCRYPT_SILENT) flags |= CRYPT_SILENT;
    return flags;
}

void TKzCspOptions::SetPersistContainer(bool Value)
{
    // An unchanged value must have no side effects: a repeated false would otherwise clear the
    // other options again.
    if (Value == FPersistContainer) return;
    FPersistContainer = Value;
    // A verify context is one without a persisted key container, so this flag is kept as the exact
    // opposite of FPersistContainer.
    FCRYPT_VERIFYCONTEXT = !Value;
    if (Value) return;
    // These options only make sense with a lasting container, so they fall together with it.
    // FCRYPT_SILENT is independent of the container and keeps its value.
    FCRYPT_NEWKEYSET = false;
    FCRYPT_MACHINE_KEYSET = false;
    FUseExisting = false;
    FDeleteContainerAfterClose = false;
    // The name is cleared in the field itself, since SetContainerName would call back into this
    // method. Options without an owner have no name to clear.
    if (FOwner) FOwner->FContainerName.clear();
}

// Switching this on implies a persistent container. Switching it off leaves persistence alone, as
// the other container options may still need it.
void TKzCspOptions::SetUseExisting(bool Value)
{
    FUseExisting = Value;
    if (Value) SetPersistContainer(true);
}

void TKzCspOptions::SetCanCreateNewContainer(bool Value)
{
    FCRYPT_NEWKEYSET = Value;
    if (Value) SetPersistContainer(true);
}

void TKzCspOptions::SetDeleteContainerAfterClose(bool Value)
{
    FDeleteContainerAfterClose = Value;
    if (Value) SetPersistContainer(true);
}

// ---- list items

TKzCSPAlgorithm::TKzCSPAlgorithm(const TPROV_ENUMALGS_EX& r)
    : FAlgorithmID(r.aiAlgid), FDefaultKeyLen(r.dwDefaultLen), FMinKeyLen(r.dwMinLen), FMaxKeyLen(r.dwMaxLen),
      FProtocols(r.dwProtocols),
      FShortName(r.szName, std::min<std::size_t>(r.dwNameLen > 0 ? r.dwNameLen - 1 : 0, sizeof r.szName)),
      FLongName(r.szLongName,
                std::min<std::size_t>(r.dwLongNameLen > 0 ? r.dwLongNameLen - 1 : 0, sizeof r.szLongName))
{
}

// Linear search by algorithm identifier; the first match wins and null means not found. The
// returned item still belongs to the list.
TKzCSPAlgorithm* TKzCSPAlgorithmList::Find(LongWord AAlg) const
{
    for (TKzCSPAlgorithm* item : FList)
        if (item->AlgorithmID() == AAlg) return item;
    return nullptr;
}

// ---- the component

TKzCSP::TKzCSP(TComponent* AOwner)
    : TComponent(AOwner), FProviderName(kDefaultProvider), FFlags(std::make_unique<TKzCspOptions>(this))
{
}

TKzCSP::~TKzCSP()
{
    if (GetActive()) {
        try {
            SetActive(false);
        } catch (const std::exception&) {
            // A destructor cannot report; the context is closed either way.
        }
    }
    // Keys live on without a component.
    for (Integer i = FCspObjects.Count() - 1; i >= 0; --i)
        FCspObjects[i]->FCSP = nullptr;
}

const TClassInfo& TKzCSP::StaticClassInfo()
{
    using C = TKzCSP;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TKzCSP", {
                       StringProperty<C>(u"ContainerName", &C::GetContainerName, &C::SetContainerName),
                       StringProperty<C>(u"ProviderName", &C::GetProviderName, &C::SetProviderName),
                       PersistentProperty<C>(u"Options", &C::GetOptions),
                       BooleanProperty<C>(u"Active", &C::GetActive, &C::SetActive),
                   });
    return info;
}

// Opening an open provider and closing a closed one do nothing. New names or options therefore
// take effect only when the provider is opened the next time.
void TKzCSP::SetActive(bool Value)
{
    // The placeholder "(Default)" is no real provider name, so an empty name is passed in its
    // place. Both names are trimmed here, at the point of use; the fields keep the text as it was
    // assigned.
    const String provider = FProviderName == kDefaultProvider ? String() : Trimmed(FProviderName);
    const String container = Trimmed(FContainerName);
    if (Value && FProvider == 0) {
        FProvider = CryptAcquireContext(container, provider, FProviderType, FFlags->GetFlags(),
                                        FFlags->GetUseExisting());
        return;
    }
    if (Value || FProvider == 0) return;
    // Dependent objects must let go of their handles while the context is still valid, so this
    // comes before the release.
    for (TKzInterfacedCspObject* object : FCspObjects)
        object->Finalize();
    HCRYPTPROV closing = FProvider;
    // Algorithms and containers were read from this context and may differ for the next one.
    // References handed out earlier by GetAlgorithmList and GetContainerList end here.
    FAlgorithmList.reset();
    FContainerList.reset();
    // Cleared before the release, so that the component counts as closed even if the release
    // fails.
    FProvider = 0;
    CryptReleaseContext(closing);
    if (FFlags->GetDeleteContainerAfterClose() && !container.empty()) {
        // With CRYPT_DELETEKEYSET the system deletes the key container instead of opening it, so
        // there is no handle to keep from this call.
        CryptAcquireContext(container, provider, FProviderType, FFlags->GetFlags() | CRYPT_DELETEKEYSET,
                            false);
    }
}

// While open, this reports the name of the provider actually in use, which also resolves
// "(Default)". When closed, or if the query fails, the assigned name is returned.
String TKzCSP::GetProviderName() const
{
    String name = FProviderName;
    if (FProvider != 0) ProviderText(FProvider, PP_NAME, name);
    return name;
}

// Sets name and type together, because the system needs a matching pair. The name must equal an
// installed provider's name exactly, and the first match supplies the type. An unknown name throws
// before either field has changed.
void TKzCSP::SetProviderName(const String& Value)
{
    if (Value.empty() || Value == kDefaultProvider) {
        FProviderName = kDefaultProvider;
        FProviderType = ptRSA_FULL;
        return;
    }
    TKzCSPProviderList& providers = GetProviderList();
    for (Integer i = 0; i < providers.Count(); ++i) {
        if (providers[i]->ProviderName() == Value) {
            FProviderName = Value;
            FProviderType = providers[i]->ProviderType();
            return;
        }
    }
    throw Exception(Format(u"There is no provider with the name \"%s\"!", {Value}));
}

String TKzCSP::GetContainerName() const
{
    String name = FContainerName;
    // Without persistence there is no lasting container to name, so the provider is not asked.
    if (FProvider != 0 && FFlags->GetPersistContainer()) ProviderText(FProvider, PP_CONTAINER, name);
    return name;
}

// The name decides about persistence: a non-empty one turns it on, and an empty one turns it off
// along with the options that depend on it.
void TKzCSP::SetContainerName(const String& Value)
{
    FContainerName = Value;
    FFlags->SetPersistContainer(!Value.empty());
}

// Fills a local list and stores it only when complete, so an exception halfway leaves no partial
// cache and the next call starts again. Closing the provider does not discard this list.
TKzCSPProviderTypeList& TKzCSP::GetProviderTypeList()
{
    if (!FProviderTypeList) {
        auto list = std::make_unique<TKzCSPProviderTypeList>();
        DWORD type = 0;
        String name;
        for (DWORD index = 0; CryptEnumProviderTypes(index, type, name); ++index)
            list->Add(std::make_unique<TKzCSPProviderType>(static_cast<TKzProviderType>(type), name));
        FProviderTypeList = std::move(list);
    }
    return *FProviderTypeList;
}

TKzCSPProviderList& TKzCSP::GetProviderList()
{
    if (!FProviderList) {
        TKzCSPProviderTypeList& types = GetProviderTypeList();
        auto list = std::make_unique<TKzCSPProviderList>();
        DWORD type = 0;
        String name;
        for (DWORD index = 0; CryptEnumProviders(index, type, name); ++index) {
            String typeName;
            // The provider enumeration yields just a numeric type, so its name is looked up in the
            // type list. A type that is not listed leaves the name empty.
            for (Integer i = 0; i < types.Count(); ++i) {
                if (types[i]->ProviderType() == type) {
                    typeName = types[i]->ProviderTypeName();
                    break;
                }
            }
            list->Add(std::make_unique<TKzCSPProvider>(name, static_cast<TKzProviderType>(type), typeName));
        }
        FProviderList = std::move(list);
    }
    return *FProviderList;
}

TKzCSPAlgorithmList& TKzCSP::GetAlgorithmList()
{
    if (FProvider == 0) throw Exception(u"The AlgorithmList can only be determined when the CSP is active!");
    if (!FAlgorithmList) {
        auto list = std::make_unique<TKzCSPAlgorithmList>();
        TPROV_ENUMALGS_EX record{};
        DWORD size = sizeof record;
        for (DWORD flags = CRYPT_FIRST;
             CryptGetProvParam(FProvider, PP_ENUMALGS_EX, flags, reinterpret_cast<Byte*>(&record), size);
             flags = CRYPT_NEXT) {
            list->Add(std::make_unique<TKzCSPAlgorithm>(record));
            // The call overwrites size with the bytes it returned, so the full capacity must be
            // restored before the next record.
            size = sizeof record;
        }
        FAlgorithmList = std::move(list);
    }
    return *FAlgorithmList;
}

TStringList& TKzCSP::GetContainerList()
{
    if (FProvider == 0) throw Exception(u"The ContainerList can only be determined when the CSP is active!");
    if (!FContainerList) {
        auto list = std::make_unique<TStringList>();
        DWORD longest = 0;
        // With no buffer, the query yields the room needed for the longest container name. If it
        // reports failure, an empty list is cached.
        if (CryptGetProvParam(FProvider, PP_ENUMCONTAINERS, CRYPT_FIRST, nullptr, longest)) {
            // One buffer, sized by the query, serves every name.
            std::vector<Byte> buffer(longest + 1);
            DWORD size = longest;
            // The enumeration starts over with CRYPT_FIRST, because the size query above delivered
            // no name.
            for (DWORD flags = CRYPT_FIRST;
                 CryptGetProvParam(FProvider, PP_ENUMCONTAINERS, flags, buffer.data(), size);
                 flags = CRYPT_NEXT) {
                // Ends the name even if the provider did not. With longest = 40 the buffer has 41
                // bytes, so a size of 40 writes to index 40, the last one; the minimum keeps
                // larger sizes inside too.
                buffer[std::min<std::size_t>(size, longest)] = 0;
                list->Add(FromUtf8(reinterpret_cast<const char*>(buffer.data())));
                size = longest;
            }
        }
        FContainerList = std::move(list);
    }
    return *FContainerList;
}

// Asks for the default of the machine or of the current user, depending on the MachineContainer
// option. No open provider is needed.
String TKzCSP::DefaultProvider(TKzProviderType AProvType)
{
    return CryptGetDefaultProvider(AProvType, FFlags->GetMachineContainer() ? CRYPT_MACHINE_DEFAULT
                                                                            : CRYPT_USER_DEFAULT);
}

// Throws when the component is closed, as GetAlgorithmList does, rather than answering false.
bool TKzCSP::Supports(LongWord AAlgorithm)
{
    return GetAlgorithmList().Find(AAlgorithm) != nullptr;
}

TBytes TKzCSP::Random(LongWord AByteLen)
{
    if (FProvider == 0) throw Exception(u"The Random can only be executed when the CSP is active!");
    TBytes bytes(AByteLen);
    // A length of 0 gives an empty array without a system call, but the provider must be open all
    // the same.
    if (AByteLen > 0) CryptGenRandom(FProvider, AByteLen, bytes.data());
    return bytes;
}

// Shared guard for methods that use FProvider; the caller supplies the message so that the error
// names the operation.
void TKzCSP::RequireActive(const char16_t* AMessage) const
{
    if (FProvider == 0) throw Exception(AMessage);
}

} // namespace kz::capi
