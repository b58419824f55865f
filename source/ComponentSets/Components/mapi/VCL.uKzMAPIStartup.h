#pragma once
// Start and end of the library's modules, in order.
namespace kz::vcl {
void MailModulesStart();
void MailModulesEnd();
} // namespace kz::vcl
