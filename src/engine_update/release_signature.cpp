#include "engine_update/release_signature.h"

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <memory>

namespace quorvane {
namespace {

// RNP's handles, each freed by its own function.
struct FfiFree {
  void operator()(rnp_ffi_st* ffi) const { rnp_ffi_destroy(ffi); }
};
struct InputFree {
  void operator()(rnp_input_st* input) const { rnp_input_destroy(input); }
};
struct VerifyFree {
  void operator()(rnp_op_verify_st* op) const { rnp_op_verify_destroy(op); }
};
struct KeyFree {
  void operator()(rnp_key_handle_st* key) const { rnp_key_handle_destroy(key); }
};
struct IteratorFree {
  void operator()(rnp_identifier_iterator_st* iterator) const { rnp_identifier_iterator_destroy(iterator); }
};
struct BufferFree {
  void operator()(char* text) const { rnp_buffer_destroy(text); }
};
using Ffi = std::unique_ptr<rnp_ffi_st, FfiFree>;
using Input = std::unique_ptr<rnp_input_st, InputFree>;
using Verify = std::unique_ptr<rnp_op_verify_st, VerifyFree>;
using Key = std::unique_ptr<rnp_key_handle_st, KeyFree>;
using Iterator = std::unique_ptr<rnp_identifier_iterator_st, IteratorFree>;
using Buffer = std::unique_ptr<char, BufferFree>;

// Reads `bytes` in place (they outlive the input); nothing for no bytes,
// which hold neither a key, a signature nor sums.
Input input_of(std::string_view bytes) {
  rnp_input_t input = nullptr;
  if (bytes.empty() || rnp_input_from_memory(&input, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size(), false) != RNP_SUCCESS) {
    return nullptr;
  }
  return Input(input);
}

// A keyring of its own holding only the first key of `armored_key`, and
// that key's primary fingerprint.
struct PinnedKey {
  Ffi ffi;
  std::string fingerprint;
};

std::optional<PinnedKey> load_pinned_key(std::string_view armored_key) {
  rnp_ffi_t raw = nullptr;
  if (rnp_ffi_create(&raw, RNP_KEYSTORE_GPG, RNP_KEYSTORE_GPG) != RNP_SUCCESS) return std::nullopt;
  PinnedKey pinned{Ffi(raw), ""};
  const Input key = input_of(armored_key);
  if (!key) return std::nullopt;
  // One key (a primary key with its subkeys), public parts only.
  if (rnp_import_keys(pinned.ffi.get(), key.get(), RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SINGLE, nullptr) !=
      RNP_SUCCESS) {
    return std::nullopt;
  }
  rnp_identifier_iterator_t raw_iterator = nullptr;
  if (rnp_identifier_iterator_create(pinned.ffi.get(), &raw_iterator, "fingerprint") != RNP_SUCCESS) {
    return std::nullopt;
  }
  const Iterator iterator(raw_iterator);
  const char* identifier = nullptr;
  while (rnp_identifier_iterator_next(iterator.get(), &identifier) == RNP_SUCCESS && identifier) {
    rnp_key_handle_t raw_key = nullptr;
    if (rnp_locate_key(pinned.ffi.get(), "fingerprint", identifier, &raw_key) != RNP_SUCCESS || !raw_key) continue;
    const Key found(raw_key);
    bool primary = false;
    if (rnp_key_is_primary(found.get(), &primary) == RNP_SUCCESS && primary) {
      if (!pinned.fingerprint.empty()) return std::nullopt;  // never more than the one
      pinned.fingerprint = identifier;
    }
  }
  if (pinned.fingerprint.empty()) return std::nullopt;
  return pinned;
}

// The fingerprint of the primary key `key` is or belongs to; "" when unknown.
std::string primary_fingerprint(rnp_key_handle_t key) {
  bool primary = false;
  if (rnp_key_is_primary(key, &primary) != RNP_SUCCESS) return "";
  char* raw = nullptr;
  const rnp_result_t result = primary ? rnp_key_get_fprint(key, &raw) : rnp_key_get_primary_fprint(key, &raw);
  const Buffer text(raw);
  return result == RNP_SUCCESS && text ? std::string(text.get()) : "";
}

}  // namespace

std::optional<std::string> public_key_fingerprint(std::string_view armored_key) {
  auto pinned = load_pinned_key(armored_key);
  if (!pinned) return std::nullopt;
  return std::move(pinned->fingerprint);
}

bool signature_is_good(std::string_view signed_bytes, std::string_view signature, std::string_view armored_key) {
  const auto pinned = load_pinned_key(armored_key);
  if (!pinned) return false;
  const Input data = input_of(signed_bytes), detached = input_of(signature);
  if (!data || !detached) return false;
  rnp_op_verify_t raw_op = nullptr;
  if (rnp_op_verify_detached_create(&raw_op, pinned->ffi.get(), data.get(), detached.get()) != RNP_SUCCESS) {
    return false;
  }
  const Verify op(raw_op);
  if (rnp_op_verify_execute(op.get()) != RNP_SUCCESS) return false;
  std::size_t count = 0;
  if (rnp_op_verify_get_signature_count(op.get(), &count) != RNP_SUCCESS) return false;
  // One good signature of the pinned key is proof; others beside it change nothing.
  for (std::size_t i = 0; i < count; ++i) {
    rnp_op_verify_signature_t checked = nullptr;  // owned by the operation
    if (rnp_op_verify_get_signature_at(op.get(), i, &checked) != RNP_SUCCESS) continue;
    if (rnp_op_verify_signature_get_status(checked) != RNP_SUCCESS) continue;
    rnp_key_handle_t raw_key = nullptr;
    if (rnp_op_verify_signature_get_key(checked, &raw_key) != RNP_SUCCESS || !raw_key) continue;
    const Key signer(raw_key);
    if (primary_fingerprint(signer.get()) == pinned->fingerprint) return true;
  }
  return false;
}

}  // namespace quorvane
