#pragma once
// Start and end of the library's modules, in order.
namespace kz::fmx {
void MailModulesStart();
void MailModulesEnd();
} // namespace kz::fmx
