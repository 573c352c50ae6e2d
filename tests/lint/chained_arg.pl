#!/usr/bin/perl
# Fails on a text built with chained QString::arg calls (.arg(a).arg(b)): each call substitutes the
# lowest remaining %N, so a "%1" inside the first argument (a key title, a server's message) is
# taken by the second call and the line comes out garbled. One multi-argument arg substitutes in one
# pass: .arg(a, b), with numbers as QString::number.
use strict;
use warnings;
use File::Find;

my $parens = qr/(\((?:[^()]++|(?-1))*\))/;
my $found = 0;
find(sub {
  return unless /\.(cpp|h)$/;
  my $path = $File::Find::name;
  open(my $fh, '<', $_) or die "$path: $!";
  local $/;
  my $text = <$fh>;
  # Comments, string and character literals, left to right, newlines kept for the line numbers.
  $text =~ s{(//[^\n]*)|("(?:\\.|[^"\\\n])*")|('(?:\\.|[^'\\\n])*')}{defined $1 ? "" : defined $2 ? "\"\"" : "''"}ge;
  while ($text =~ /\.arg\s*$parens\s*\.arg\s*\(/g) {
    my $line = 1 + (() = substr($text, 0, $-[0]) =~ /\n/g);
    print "$path:$line: chained .arg() calls\n";
    $found++;
  }
}, @ARGV);
print "$found chained arg call(s)\n" if $found;
exit($found ? 1 : 0);
