// The update-manager tool's input-file frame, written here with the system's
// libcrypto so that tests check the product's file (and feed the tool's
// stand-in) without the product's own crypto code: hexadecimal text of
// AES-128-CBC under a 16-byte key with a zero vector and no padding of its own,
// over a lead block of 16 bytes of value p, the text and p bytes of value p.
#pragma once

#include <string>

namespace bxmframe {

// The text with its lead block and trailing pad.
std::string framed(const std::string& plain);

// Lower-case hexadecimal of AES-128-CBC over bytes whose length is a multiple
// of 16; empty when the key is no 32 hexadecimal digits or the length is off.
std::string encryptBlocks(const std::string& bytes, const std::string& keyHex);

// Decrypts such hexadecimal text into the whole buffer, frame included; false
// when the text or the key is no hexadecimal of whole blocks.
bool decryptBlocks(const std::string& hex, const std::string& keyHex, std::string& bytes);

// The frame's text, or false when the lead block and the pad do not agree.
bool unframe(const std::string& bytes, std::string& plain);

std::string toHex(const std::string& bytes);
bool fromHex(const std::string& hex, std::string& bytes);

} // namespace bxmframe
