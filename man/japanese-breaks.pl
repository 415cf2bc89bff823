# Lets roff break Japanese text, which has no spaces, between characters:
# puts a zero-width break point (\:) between two Japanese characters, but not
# before closing punctuation or small kana, nor after an opening bracket.
# Headings and the name line stay as they are: man's database reads them.
use utf8;
my $ja = qr/[\x{3000}-\x{30FF}\x{3400}-\x{9FFF}\x{FF00}-\x{FFEF}]/;
my $no_break_before = qr/[、。，．・：；？！）」』】〕〉》ーヽヾゝゞ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ]/;
my $no_break_after = qr/[（「『【〔〈《]/;
our $after_name;
if (/^\.SH /) {
  $after_name = /^\.SH 名前$/;
} elsif (/^\.(TH|\\")/ || $after_name) {
  $after_name = 0;
} else {
  s/((?!$no_break_after)$ja)(?=(?!$no_break_before)$ja)/$1\\:/g;
}
