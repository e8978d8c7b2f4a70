#pragma once
// The report dialogs: the request to a gamemaster about a rule violation,
// the bug report, and the rule-violation report form with its tables, the
// rights that decide what it offers, its checks and the command it sends.
//
// The server sends a 32-byte rights block: byte r belongs to reason r, and
// bit a of it allows action a for that reason. The form lists only the
// reasons with some right and, for the chosen reason, only the actions it
// allows (0-6; the IP banishment, action 7, is the check box instead).
//
// Rules: the rights only decide what the form offers; the server judges
// the report. The check reads the form's widgets by their fixed indices,
// so the form's widget order is a contract with it. A failed check leaves
// its message on the status line, sends nothing and keeps the form open
// with what was typed. The statement a report
// names is fixed: its field is read-only and as long as its text.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qm::client {

using ReportRights = std::array<uint8_t, 32>;

inline constexpr size_t report_action_count = 8;
inline constexpr size_t report_reason_count = 32;
// The actions the form's list offers end before the IP banishment.
inline constexpr uint8_t offered_action_end = 7;
inline constexpr uint8_t statement_report_action = 6;
inline constexpr uint8_t ip_banishment_action = 7;

extern const std::array<std::string_view, report_action_count> report_action_names;
extern const std::array<std::string_view, report_reason_count> report_reason_names;

// The report form's widgets that the check reads.
inline constexpr uint64_t report_name_widget = 1;
inline constexpr uint64_t report_statement_widget = 3;
inline constexpr uint64_t report_reason_widget = 5;
inline constexpr uint64_t report_action_widget = 7;
inline constexpr uint64_t report_ip_ban_widget = 8;
inline constexpr uint64_t report_comment_widget = 10;

// The reasons in [first, end) with any right, ascending.
std::vector<uint8_t> allowed_reasons(const ReportRights&, size_t first, size_t end);
// The actions in [first, end) the reason's rights allow, ascending.
std::vector<uint8_t> allowed_actions(const ReportRights&, uint8_t reason, size_t first, size_t end);
// The names of the indices, in their order; indices past a table are left out.
std::vector<std::string_view> action_names(const std::vector<uint8_t>&);
std::vector<std::string_view> reason_names(const std::vector<uint8_t>&);
// The reason of the form's reason row, if a row is given and exists.
std::optional<uint8_t> reason_at_row(const ReportRights&, std::optional<uint64_t> row);

// Checks the confirmed form and queues the report when it is whole; each
// failing check puts its message on the status line, the last one staying.
// `statement_id` is the reported statement's number, 0 without one. Whether
// the report was queued.
[[nodiscard]] bool check_violation_report(DialogParts&, const DialogLayout&, uint32_t statement_id);

// The content stages.
DialogContent violation_request_content();
DialogContent bug_report_content(const render::Font&);
DialogContent report_form_content(const dialog::ReportForm&, const ReportRights&, std::optional<uint64_t> reason_row);

// The bug report's "Send" and the report form's "Ok".
std::span<const ActionRow> report_action_rows();

} // namespace qm::client
