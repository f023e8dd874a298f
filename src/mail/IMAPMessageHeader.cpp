#include "mail/IMAPMessageHeader.h"
