"""The diary's encrypted files as a test prepares and reads them: Fernet tokens under a known
key and bcrypt hashes, through the system's libcrypto and libcrypt (the libraries the program
itself uses), so the tests need nothing beyond the standard library.

    token = fernet_encrypt(DIARY_KEY, b'{"2025": {}}')
    fernet_decrypt(DIARY_KEY, token)           # b'{"2025": {}}'
    credentials_token(DIARY_KEY, "open sesame")  # the text of a credential.enc
"""

import base64
import ctypes
import ctypes.util
import hashlib
import hmac
import json
import os
import struct
import time

__all__ = ["DIARY_KEY", "fernet_encrypt", "fernet_decrypt", "bcrypt_hash", "credentials_token"]

# The published Fernet test key: the installation's diary key in these tests.
DIARY_KEY = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4="


def _lib(name, soname):
    try:
        return ctypes.CDLL(soname)
    except OSError:
        return ctypes.CDLL(ctypes.util.find_library(name))


_crypto = _lib("crypto", "libcrypto.so.3")
_crypt = _lib("crypt", "libcrypt.so.1")
for fn, res, args in (
        ("EVP_CIPHER_CTX_new", ctypes.c_void_p, []),
        ("EVP_CIPHER_CTX_free", None, [ctypes.c_void_p]),
        ("EVP_aes_128_cbc", ctypes.c_void_p, []),
        ("EVP_CipherInit_ex", ctypes.c_int, [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p,
                                             ctypes.c_char_p, ctypes.c_int]),
        ("EVP_CipherUpdate", ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                                            ctypes.c_char_p, ctypes.c_int]),
        ("EVP_CipherFinal_ex", ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)])):
    getattr(_crypto, fn).restype = res
    getattr(_crypto, fn).argtypes = args
_crypt.crypt_gensalt.restype = ctypes.c_char_p
_crypt.crypt_gensalt.argtypes = [ctypes.c_char_p, ctypes.c_ulong, ctypes.c_char_p, ctypes.c_int]
_crypt.crypt.restype = ctypes.c_char_p
_crypt.crypt.argtypes = [ctypes.c_char_p, ctypes.c_char_p]


def _aes128cbc(encrypt, key, iv, data):
    ctx = _crypto.EVP_CIPHER_CTX_new()
    try:
        if not _crypto.EVP_CipherInit_ex(ctx, _crypto.EVP_aes_128_cbc(), None, key, iv, 1 if encrypt else 0):
            raise ValueError("cipher set-up failed")
        out = ctypes.create_string_buffer(len(data) + 32)
        n, m = ctypes.c_int(), ctypes.c_int()
        if not _crypto.EVP_CipherUpdate(ctx, out, ctypes.byref(n), data, len(data)):
            raise ValueError("cipher failed")
        tail = ctypes.create_string_buffer(32)
        if not _crypto.EVP_CipherFinal_ex(ctx, tail, ctypes.byref(m)):
            raise ValueError("bad padding")
        return out.raw[:n.value] + tail.raw[:m.value]
    finally:
        _crypto.EVP_CIPHER_CTX_free(ctx)


def fernet_encrypt(key_text, plaintext):
    key = base64.urlsafe_b64decode(key_text)
    body = b"\x80" + struct.pack(">Q", int(time.time())) + (iv := os.urandom(16))
    body += _aes128cbc(True, key[16:], iv, plaintext)
    return base64.urlsafe_b64encode(body + hmac.new(key[:16], body, hashlib.sha256).digest()).decode()


def fernet_decrypt(key_text, token):
    key = base64.urlsafe_b64decode(key_text)
    raw = base64.urlsafe_b64decode(token)
    body, mac = raw[:-32], raw[-32:]
    if not hmac.compare_digest(hmac.new(key[:16], body, hashlib.sha256).digest(), mac):
        raise ValueError("the token does not verify")
    return _aes128cbc(False, key[16:], body[9:25], body[25:])


def bcrypt_hash(password, cost=12):
    setting = _crypt.crypt_gensalt(b"$2b$", cost, None, 0)
    return _crypt.crypt(password.encode(), setting).decode()


def credentials_token(key_text, password):
    """The whole text of a credential.enc that holds the hash of `password`."""
    record = {"diary_hashed_password": base64.b64encode(bcrypt_hash(password).encode()).decode()}
    return fernet_encrypt(key_text, json.dumps(record).encode())
