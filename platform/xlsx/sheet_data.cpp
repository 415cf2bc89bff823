#include "platform/xlsx/sheet_data.h"
