#pragma once
// The whole base library.
#include <kz/base/Bytes.h>
#include <kz/base/Com.h>
#include <kz/base/Encoding.h>
#include <kz/base/Logger.h>
#include <kz/base/Streams.h>
#include <kz/base/Utils.h>
