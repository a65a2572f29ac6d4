#pragma once
// File and folder helpers of the decoder tests.
#include <string>
#include <vector>

std::string ReadWholeFile(const std::wstring& path);
bool WriteWholeFile(const std::wstring& path, const std::string& data);
// Every file and folder below root, as relative paths ("a\b"), folders with a
// trailing backslash, sorted.
std::vector<std::wstring> ListTree(const std::wstring& root);
// The differences between two trees: entries missing from or extra in
// actual, and files whose bytes differ. Empty when they are identical.
std::vector<std::wstring> TreeDifferences(const std::wstring& expected, const std::wstring& actual);
// The bytes with their first count (at most) complemented.
std::string InvertHead(std::string data, size_t count = 512);
// Removes root and everything below it through "\\?\" paths, so that paths
// past MAX_PATH go too.
void RemoveLongTree(const std::wstring& root);
