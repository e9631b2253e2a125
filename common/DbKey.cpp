/*
 * Decrypts the key text afresh from the two build constants on every call.
 */
#include "DbKey.h"

#include "DES.h"
#include "DbKeyConfig.h"

std::wstring DbKeyText() { return DecryptTextHex(BREV_KEY_CIPHER_HEX, BREV_KEY_DES_TEXT); }
