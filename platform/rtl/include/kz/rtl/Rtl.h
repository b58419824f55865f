#pragma once
// The whole run-time layer.
#include <kz/rtl/Classes.h>
#include <kz/rtl/Com.h>
#include <kz/rtl/DateTime.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Filers.h>
#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Lists.h>
#include <kz/rtl/Objects.h>
#include <kz/rtl/Resources.h>
#include <kz/rtl/Sets.h>
#include <kz/rtl/Streams.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>
#include <kz/rtl/Types.h>
#include <kz/rtl/Variants.h>
