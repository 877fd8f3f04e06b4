// Cycle rows shared by several instruction families, by addressing-mode kind:
// Dn, An, (An), (An)+, -(An), (d16,An), (d8,An,Xn), (xxx).W, (xxx).L, (d16,PC), (d8,PC,Xn), #imm.
#pragma once

#include "core/sound/m68k/m68k_ea.h"

// <ea>,Dn forms of ADD, SUB, AND, OR
inline constexpr m68k_cyc m68k_cyc_to_dn_b[12] = {CS(4, 2),  CNA,       CS(8, 6),  CS(8, 6),
                                                  CS(10, 7), CS(12, 7), CS(14, 9), CS(12, 6),
                                                  CS(16, 6), CS(12, 7), CS(14, 9), CY(10, 8, 4)};
// The same as the byte row except for column 1 (An), which holds CS(4, 2) where the byte row has
// CNA.
inline constexpr m68k_cyc m68k_cyc_to_dn_w[12] = {CS(4, 2),  CS(4, 2),  CS(8, 6),  CS(8, 6),
                                                  CS(10, 7), CS(12, 7), CS(14, 9), CS(12, 6),
                                                  CS(16, 6), CS(12, 7), CS(14, 9), CY(10, 8, 4)};
// Each first argument exceeds the word row's: by 2 in the register columns and by 6 elsewhere,
// e.g. (An) 8 to 14, with #imm CY(10, 8, 4) becoming CY(16, 14, 6). The second arguments are
// unchanged.
inline constexpr m68k_cyc m68k_cyc_to_dn_l[12] = {CS(6, 2),  CS(6, 2),  CS(14, 6), CS(14, 6),
                                                  CS(16, 7), CS(18, 7), CS(20, 9), CS(18, 6),
                                                  CS(22, 6), CS(18, 7), CS(20, 9), CY(16, 14, 6)};
// Dn,<ea> forms of ADD, SUB, AND, OR, EOR
inline constexpr m68k_cyc m68k_cyc_to_ea_bw[12] = {CNA,       CNA,       CS(12, 8),  CS(12, 8),
                                                   CS(14, 9), CS(16, 9), CS(18, 11), CS(16, 8),
                                                   CS(20, 8), CNA,       CNA,        CNA};
// The first arguments are 8 above the byte/word row, e.g. 12 to 20, and the second arguments are
// unchanged. Dn, An and the last three columns stay CNA in both rows.
inline constexpr m68k_cyc m68k_cyc_to_ea_l[12] = {CNA,       CNA,       CS(20, 8),  CS(20, 8),
                                                  CS(22, 9), CS(24, 9), CS(26, 11), CS(24, 8),
                                                  CS(28, 8), CNA,       CNA,        CNA};
// immediate to <ea>: ADDI, SUBI, ANDI, ORI, EORI
inline constexpr m68k_cyc m68k_cyc_addi_bw[12] = {CS(8, 2),  CNA,       CS(16, 8),  CS(16, 8),
                                                  CS(18, 9), CS(20, 9), CS(22, 11), CS(20, 8),
                                                  CS(24, 8), CNA,       CNA,        CNA};
// The Dn column is CY(16, 14, 2) against CS(8, 2) for byte/word. In memory columns the first
// argument is 12 more, e.g. (An) 16 to 28.
inline constexpr m68k_cyc m68k_cyc_addi_l[12] = {CY(16, 14, 2), CNA,       CS(28, 8),  CS(28, 8),
                                                 CS(30, 9),     CS(32, 9), CS(34, 11), CS(32, 8),
                                                 CS(36, 8),     CNA,       CNA,        CNA};
// single operand read-modify-write: NEG, NEGX, NOT
inline constexpr m68k_cyc m68k_cyc_neg_bw[12] = {CS(4, 2),  CNA,       CS(12, 8),  CS(12, 8),
                                                 CS(14, 9), CS(16, 9), CS(18, 11), CS(16, 8),
                                                 CS(20, 8), CNA,       CNA,        CNA};
// The memory columns equal m68k_cyc_to_ea_l, just as neg_bw equals to_ea_bw. Only the Dn column
// differs, with CS(6, 2) in place of CNA.
inline constexpr m68k_cyc m68k_cyc_neg_l[12] = {CS(6, 2),  CNA,       CS(20, 8),  CS(20, 8),
                                                CS(22, 9), CS(24, 9), CS(26, 11), CS(24, 8),
                                                CS(28, 8), CNA,       CNA,        CNA};
