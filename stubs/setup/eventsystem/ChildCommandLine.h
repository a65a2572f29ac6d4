#pragma once
// The command line of the execute process: arguments written so that the
// child's SplitCommandLine gives every one of them back unchanged, and the
// split of an overlong line into what goes on the command line and what the
// child fetches over its pipe ("more data").
#include <string>
#include <vector>

// Longest command line the child is started with (running count of each
// argument's length plus 3).
constexpr size_t kExecuteCommandLineLimit = 1024;

// arg in the child's command-line form: unchanged when it has no blank and no
// double quote; else NAME="value" (for an assignment whose name has neither)
// or "arg", with inner quotes doubled. An argument that ends in two
// backslashes gets one more, which SplitCommandLine takes off again.
std::wstring EncodeChildArgument(const std::wstring& arg);
// Already encoded arguments joined with one blank; nothing is skipped.
std::wstring JoinChildArguments(const std::vector<std::wstring>& args);
// Keeps list within kExecuteCommandLineLimit: when the count passes the limit
// after an argument beginning with "CLIENTPROCESSID" was seen, list becomes
// everything up to and including that argument plus "TW_MORE_CMD_LINE=1" and
// heldBack the rest. Otherwise list stays whole and heldBack is emptied.
void HoldBackArguments(std::vector<std::wstring>& list, std::vector<std::wstring>& heldBack);
