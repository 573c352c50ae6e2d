#!/usr/bin/perl
# Fails where a text style is made outside the kit's one list of named styles (ui/kit/text_styles):
# a screen names the style it shows, so the same text looks the same everywhere and a change of
# look is made in one place.
# Usage: named_styles.pl UI_DIR
use strict;
use warnings;
use File::Find;

my $dir = shift @ARGV or die "usage: $0 UI_DIR\n";
my $found = 0;
find({ no_chdir => 1, wanted => sub {
  return unless /\.(cpp|h)$/;
  my $path = $File::Find::name;
  return if $path =~ m{/kit/text_styles\.(cpp|h)$};
  open(my $fh, '<', $path) or die "$path: $!";
  my $line = 0;
  while (my $text = <$fh>) {
    $line++;
    $text =~ s{//.*}{};
    next unless $text =~ /\b(makeTextStyle|setPixelSize|setPointSize)\s*\(/;
    print "$path:$line: a text style made here, not named in ui/kit/text_styles: $1\n";
    $found++;
  }
}}, $dir);
exit($found ? 1 : 0);
