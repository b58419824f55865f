#pragma once
// Form files in the frameworks' text form:
//
//     object Store1: TKzSystemCertStore
//       Active = False
//       Options.ReadOnly = True
//       Location = 'CurrentUser'
//       object CSP1: TKzCSP
//         ProviderName = '(Default)'
//       end
//     end
//
// An event is written as the name of its handler, a method that the root publishes
// (TComponent::RegisterMethod): OnChange = Form1Change.
//
// Writing lists an object's stored properties in the order of its class's property table, only
// those that differ from their default (or have none), then its children (GetChildren) nested.
// Text written and read back writes the same text again, byte for byte.
#include <kz/rtl/Classes.h>
#include <kz/rtl/Streams.h>

namespace kz {

/// The text form of `root` and its children. Lines end with CR LF; the text is plain ASCII, with
/// other characters in strings written as #nnn.
KZ_EXPORT String WriteComponentText(TComponent& root);
/// Writes the text form at the stream's position.
KZ_EXPORT void WriteComponentText(TStream& stream, TComponent& root);

/// Reads a form file into an existing root: the root takes the file's name and properties; a
/// child whose name the root already owns is read into, any other is made through the class
/// registry with the root as its owner. The class name of the root is not checked.
///
/// While reading, every component read is csLoading and csReading and properties are set in the
/// order of the file. References to components and events are set once the whole file is read,
/// so they may name components that come later; an event names a method of the root. Then csReading is
/// cleared and Loaded runs on every component read, the root first and the others in file order; csLoading is
/// clear afterwards.
///
/// Raises EParserError "<what> on line N" for malformed text, before anything is changed;
/// EClassNotFound for a class that is not registered; EReadError "Error reading <component>.
/// <property> on line N: <reason>" for an unknown property, a value that does not fit it or a
/// reference that names no component, or "Method '<name>' not found" for an event. An exception raised by a
/// property's setter keeps its class and gets the same prefix. After a failure the components that this read
/// made are freed.
KZ_EXPORT void ReadComponentText(const String& text, TComponent& root);
/// Reads a form file whose root class is registered; the caller owns the new root.
KZ_EXPORT std::unique_ptr<TComponent> ReadComponentText(const String& text);
/// Stream forms: the text from the stream's position to its end, UTF-8 (a byte-order mark for
/// UTF-8 or UTF-16LE is honoured).
KZ_EXPORT void ReadComponentText(TStream& stream, TComponent& root);
KZ_EXPORT std::unique_ptr<TComponent> ReadComponentText(TStream& stream);

} // namespace kz
