#pragma once
// The mail library's module start and end, the same for both faces: a template over the face
// type of the session component (see Session.h), instantiated by each face's start-up module.
#include "FolderDialogBody.h"

namespace kz::mapi {

template <class Face>
void StartMailModules()
{
    // Session module: the core lets the library's sinks answer their own exceptions.
    ModuleContainsClientExceptionHandler = true;
    Face::RegisterComponent(TKzMAPISessionT<Face>::StaticClassInfo());
    Face::RegisterComponent(TKzMAPIFolderDialogT<Face>::StaticClassInfo());
    // Folder dialog form and viewers.
    RegisterFolderDialogFactory<Face>();
    SetShowPropertiesProc([](TKzMAPIProp& prop) { Face::ShowProperties(prop); }, Face::LibraryName());
    SetShowFieldsProc([](IKzMAPITableBase* table) { Face::ShowFields(table); }, Face::LibraryName());
}

template <class Face>
void EndMailModules()
{
    // The hooks and class registrations stay; the session list and the event lock live on until
    // the process ends, so that late callers never find them gone.
}

/// Runs the face's module start when the library loads, and its end when the library goes.
template <class Face>
struct TMailModuleRun
{
    TMailModuleRun() { StartMailModules<Face>(); }
    ~TMailModuleRun() { EndMailModules<Face>(); }
};

} // namespace kz::mapi
